#pragma once

#include "common/orvium/OVRequestStatus.h"

#include <QObject>
#include <QString>

#include <memory>

class BrandingInterface;
class ClientConfig;
class FeatureHelper;

namespace Corvane {
class OVMediaRequestManager;
}

namespace KVX {
class CoreUtils;
}

// Getting a shareable link for one item: execute() sends the request or shows its window.
class GetLinkActionInterface : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void closeWidgets() const = 0;
    virtual void execute() = 0;

    // True while one of the action's requests waits in an event loop of its own: the action's
    // code is then on the stack below that loop.
    virtual bool isBusy() const { return false; }
    // Ends the action once nothing of it runs any more: at once (deferred) when idle, else its
    // windows close now and it goes when its waiting request has returned. A second request
    // handled inside that wait must never destroy the first action under itself.
    void dispose();

signals:
    void getLinkRequestCompleted(Corvane::OVRequestStatus result, const QString &itemName, const QString &url);
    void logoutRequest();

protected:
    // Called by an implementation when its wait has ended.
    void waitEnded();
    bool disposeRequested() const { return m_disposeRequested; }

private:
    bool m_disposeRequested = false;
};

class GetLinkActionFactory
{
public:
    // For an existing folder the secure-link action when the account has "securelinks", else the
    // folder-link action; for anything else the media-link action. The request manager passes
    // into the action.
    static std::unique_ptr<GetLinkActionInterface> getGetLinkAction(
        const QString &path, const BrandingInterface *brand, std::weak_ptr<KVX::CoreUtils> coreUtils, ClientConfig &config,
        std::unique_ptr<Corvane::OVMediaRequestManager> requestManager, const FeatureHelper &featureHelper);
};
