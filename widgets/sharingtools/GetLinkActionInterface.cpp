/*
 * Decides when a get-link action may be deleted and which action suits a path. Deletion has two
 * routes: dispose() handles an idle action itself, while a busy one is only marked and is deleted
 * from waitEnded().
 */
#include "widgets/sharingtools/GetLinkActionInterface.h"

#include "common/orvium/OVMediaRequestManager.h"
#include "common/utils/FileSystem.h"
#include "components/featureHelper/FeatureHelper.h"
#include "widgets/sharingtools/FolderGetLinkAction.h"
#include "widgets/sharingtools/FolderGetSecureLinkAction.h"
#include "widgets/sharingtools/MediaGetLinkAction.h"

void GetLinkActionInterface::dispose()
{
    if (isBusy()) {
        m_disposeRequested = true;
        closeWidgets();
        return;
    }
    // The event loop deletes the object, so no unique_ptr from the factory may still own it.
    deleteLater();
}

void GetLinkActionInterface::waitEnded()
{
    // An implementation must stop being busy before it calls this, or the requested deletion is
    // skipped.
    if (m_disposeRequested && !isBusy())
        deleteLater();
}

std::unique_ptr<GetLinkActionInterface> GetLinkActionFactory::getGetLinkAction(
    const QString &path, const BrandingInterface *brand, std::weak_ptr<KVX::CoreUtils> coreUtils, ClientConfig &config,
    std::unique_ptr<Corvane::OVMediaRequestManager> requestManager, const FeatureHelper &featureHelper)
{
    // A path that does not exist also takes this branch.
    if (!Corvane::FileSystem::dirExists(path.toUtf8().toStdString()))
        return std::make_unique<MediaGetLinkAction>(path, std::move(coreUtils), std::move(requestManager));
    if (featureHelper.hasFeatureActive("securelinks"))
        return std::make_unique<FolderGetSecureLinkAction>(path, brand, std::move(coreUtils), config,
                                                           std::move(requestManager));
    return std::make_unique<FolderGetLinkAction>(path, std::move(coreUtils), std::move(requestManager));
}
