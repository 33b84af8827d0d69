#pragma once

#include "widgets/sharingtools/GetLinkActionInterface.h"

#include <string>

// A file's link: a set of one item saved on the server.
class MediaGetLinkAction : public GetLinkActionInterface
{
    Q_OBJECT

public:
    MediaGetLinkAction(const QString &itemPath, KVX::CoreUtils &coreUtils,
                       std::unique_ptr<Corvane::OVMediaRequestManager> requestManager);
    ~MediaGetLinkAction() override;

    void closeWidgets() const override {}
    // Blocks until the server answered.
    void execute() override;

    const QString &itemPath() const { return m_itemPath; }

private:
    // Runs on a pool thread; fills url.
    Corvane::OVRequestStatus request(std::string &url);

    KVX::CoreUtils &m_coreUtils;
    QString m_itemPath;
    std::unique_ptr<Corvane::OVMediaRequestManager> m_requestManager;
};
