#pragma once

#include "widgets/sharingtools/GetLinkActionInterface.h"

#include <functional>
#include <string>

// A link got by one request and no window of its own. The request runs on a pool thread while
// the interface goes on; its answer is the action's result. The pool task uses only the request
// manager it shares and values read before it starts: the user's item store is read and written
// on the main thread, and only while the user is logged in.
class PlainGetLinkAction : public GetLinkActionInterface
{
    Q_OBJECT

public:
    PlainGetLinkAction(const QString &itemPath, std::weak_ptr<KVX::CoreUtils> coreUtils,
                       std::unique_ptr<Corvane::OVMediaRequestManager> requestManager);
    ~PlainGetLinkAction() override;

    void closeWidgets() const override {}
    // Returns at once; getLinkRequestCompleted (or logoutRequest) follows when the server answered.
    void execute() override;
    bool isBusy() const override { return m_busy; }

    const QString &itemPath() const { return m_itemPath; }

protected:
    struct Answer
    {
        std::string url;
        int64_t linkId = -1;
    };
    using Request = std::function<Corvane::OVRequestStatus(Corvane::OVMediaRequestManager &, Answer &)>;

    // The request for the item of that guid (empty when the store does not know it), run on a pool
    // thread: it may use nothing but its arguments and what it holds by value.
    virtual Request makeRequest(const std::string &guid) const = 0;
    // On the main thread after a successful request, while the user is still logged in.
    virtual void requestSucceeded(KVX::CoreUtils &, const std::string & /*path*/, const Answer &) {}

    std::weak_ptr<KVX::CoreUtils> m_coreUtils;
    QString m_itemPath;
    std::shared_ptr<Corvane::OVMediaRequestManager> m_requestManager;

private:
    void finish(Corvane::OVRequestStatus status, const Answer &answer);

    bool m_busy = false;
};
