#pragma once

#include <QByteArray>
#include <QLocalSocket>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>

// The file-manager extension's side of the sync-tag and tools-action endpoints: builds the
// requests in their byte layouts, sends them as frames and reads the framed replies. Waiting
// keeps the calling thread's event loop running, so it also works beside the services in one
// process.
class FileManagerServiceClient
{
public:
    explicit FileManagerServiceClient(const QString &socketPath);

    bool connectToService(int timeoutMs = 1000);
    bool send(const std::string &message);
    // The next reply frame; empty when none came within the time.
    std::optional<std::string> readReply(int timeoutMs);
    std::optional<std::string> request(const std::string &message, int timeoutMs = 2000);

    // A request header and command; replyPort 0 asks for no reply.
    static std::string header(uint32_t command, uint32_t replyPort = 1, uint32_t id = 100, uint32_t bits = 0x1513);
    // Sync-tag: the command, then the NUL-terminated path.
    static std::string syncTagRequest(uint32_t command, const std::string &path, uint32_t replyPort = 1,
                                      uint32_t id = 100);
    // Tools action: 4124 bytes, the JSON {"itemsPath":[...]} at 28.
    static std::string toolsRequest(uint32_t command, const QStringList &paths, uint32_t replyPort = 1,
                                    uint32_t id = 100);
    static uint32_t replyId(const std::string &reply);
    // The root path of a 1048-byte reply.
    static std::string rootPath(const std::string &reply);
    static int32_t status(const std::string &reply);

private:
    QString m_socketPath;
    QLocalSocket m_socket;
    QByteArray m_buffer;
};
