#pragma once

#include "core/fileManagerServices/ToolsActionMessageHandler.h"

#include <QStringList>

// The tools-action requests: 4124 bytes, the command at 24 and a NUL-terminated JSON object at
// 28 whose "itemsPath" lists the items. Only the options request (2) is answered, 28 bytes.
class ToolsActionMachMessageHandler : public ToolsActionMessageHandler
{
    Q_OBJECT

public:
    static constexpr uint32_t kRequestSize = 4124;
    static constexpr uint32_t kReplySize = 28;
    static constexpr std::size_t kJsonFieldSize = 4096;

    enum Command : uint32_t { MoveTo = 0, GetLink = 1, ToolsOptionsRequest = 2, MakePrivate = 3 };

    // Reads the shared folders once. A missing provider answers every item with no tools.
    explicit ToolsActionMachMessageHandler(std::unique_ptr<ToolsOptionsProvider> provider,
                                           QObject *parent = nullptr);
    ~ToolsActionMachMessageHandler() override;

    // The reply bytes, empty when none is sent.
    std::string processData(const char *data) override;
    std::string sendToolsOptionsResponse(const std::string &path, const char *request);

    // The item paths of a request's JSON text; empty for malformed text.
    static QStringList itemsPath(const char *json, std::size_t length);

public slots:
    void updateToolsOptions() override;

private:
    std::unique_ptr<ToolsOptionsProvider> m_provider;
};
