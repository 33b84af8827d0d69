#pragma once

#include "widgets/sharingtools/GetLinkActionInterface.h"

#include <string>

// A link got by one request and no window of its own: the request runs on a pool thread while
// the caller waits, and its answer is the action's result.
class PlainGetLinkAction : public GetLinkActionInterface
{
    Q_OBJECT

public:
    PlainGetLinkAction(const QString &itemPath, KVX::CoreUtils &coreUtils,
                       std::unique_ptr<Corvane::OVMediaRequestManager> requestManager);
    ~PlainGetLinkAction() override;

    void closeWidgets() const override {}
    // Blocks until the server answered.
    void execute() override;

    const QString &itemPath() const { return m_itemPath; }

protected:
    // Runs on a pool thread; fills url.
    virtual Corvane::OVRequestStatus request(std::string &url) = 0;

    KVX::CoreUtils &m_coreUtils;
    QString m_itemPath;
    std::unique_ptr<Corvane::OVMediaRequestManager> m_requestManager;
};
