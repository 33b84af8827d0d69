#pragma once

#include "widgets/sharingtools/GetLinkActionInterface.h"

#include <string>

// A folder's link without permissions; the folder's record learns the link's id.
class FolderGetLinkAction : public GetLinkActionInterface
{
    Q_OBJECT

public:
    FolderGetLinkAction(const QString &itemPath, KVX::CoreUtils &coreUtils,
                        std::unique_ptr<Corvane::OVMediaRequestManager> requestManager);
    ~FolderGetLinkAction() override;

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
