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

// Getting a shareable link for one item: execute() sends the request and shows its window.
class GetLinkActionInterface : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void execute() = 0;
    virtual void closeWidgets() = 0;

signals:
    void getLinkRequestCompleted(Corvane::OVRequestStatus status, const QString &itemName, const QString &linkUrl);
    void logoutRequest();
};

class GetLinkActionFactory
{
public:
    // For an existing folder the secure-link action when the account has "securelinks", else the
    // folder-link action; for anything else the file-link action.
    static std::unique_ptr<GetLinkActionInterface> getGetLinkAction(
        const QString &path, const BrandingInterface *brand, KVX::CoreUtils *coreUtils, ClientConfig &config,
        std::unique_ptr<Corvane::OVMediaRequestManager> requestManager, const FeatureHelper &featureHelper);
};
