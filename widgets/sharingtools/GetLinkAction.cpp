/*
 * Provides a get-link action that only logs and counts its calls, plus a factory that picks the
 * kind of action from what the path points to and from the account's features. No link request is
 * sent from here.
 */
#include "widgets/sharingtools/GetLinkAction.h"

#include "common/orvium/OVMediaRequestManager.h"
#include "common/utils/Obfuscator.h"
#include "components/featureHelper/FeatureHelper.h"

#include <easylogging++.h>

#include <QFileInfo>

GetLinkAction::GetLinkAction(const QString &path, Kind kind, QObject *parent)
    : GetLinkActionInterface(parent)
    , m_path(path)
    , m_kind(kind)
{
}

void GetLinkAction::execute()
{
    ++m_executed;
    LOG(WARNING) << "There is no get-link window yet: no link requested for "
                 << Obfuscator::filePath(m_path.toStdString());
}

void GetLinkAction::closeWidgets()
{
    ++m_closed;
}

std::unique_ptr<GetLinkActionInterface> GetLinkActionFactory::getGetLinkAction(
    const QString &path, const BrandingInterface *, KVX::CoreUtils *, ClientConfig &,
    std::unique_ptr<Corvane::OVMediaRequestManager>, const FeatureHelper &featureHelper)
{
    GetLinkAction::Kind kind = GetLinkAction::FileLink;
    // isDir() is false for a missing path as well as for a file, so both keep FileLink, as does an
    // empty path.
    if (!path.isEmpty() && QFileInfo(path).isDir())
        kind = featureHelper.hasFeatureActive("securelinks") ? GetLinkAction::SecureFolderLink
                                                              : GetLinkAction::FolderLink;
    return std::make_unique<GetLinkAction>(path, kind);
}
