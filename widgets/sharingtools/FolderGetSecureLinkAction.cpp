/*
 * Wraps one secure link dialog as a get-link action. The constructor hands the request manager to
 * the dialog and relays its signals, so callers deal only with the action, while the busy state is
 * read from the dialog.
 */
#include "widgets/sharingtools/FolderGetSecureLinkAction.h"

#include "common/orvium/OVMediaRequestManager.h"
#include "widgets/sharingtools/SecureLinkDialog.h"

FolderGetSecureLinkAction::FolderGetSecureLinkAction(const QString &itemPath, const BrandingInterface *brand,
                                                     std::weak_ptr<KVX::CoreUtils> coreUtils, ClientConfig &config,
                                                     std::unique_ptr<Corvane::OVMediaRequestManager> requestManager)
    : m_dialog(std::make_unique<SecureLinkDialog>(itemPath, std::move(coreUtils), brand, &config,
                                                  std::move(requestManager)))
{
    connect(m_dialog.get(), &SecureLinkDialog::getLinkRequestCompleted, this,
            &GetLinkActionInterface::getLinkRequestCompleted);
    connect(m_dialog.get(), &RequestDialog::logoutRequest, this, &GetLinkActionInterface::logoutRequest);
    // Lets a dispose() that came during a wait finish: the base slot then schedules the deletion.
    connect(m_dialog.get(), &SecureLinkDialog::waitEnded, this, &FolderGetSecureLinkAction::waitEnded);
}

// Defined here because the header only forward-declares SecureLinkDialog, and unique_ptr needs the
// full type to delete it.
FolderGetSecureLinkAction::~FolderGetSecureLinkAction() = default;

void FolderGetSecureLinkAction::closeWidgets() const
{
    m_dialog->hide();
}

void FolderGetSecureLinkAction::execute()
{
    m_dialog->show();
    m_dialog->loadLinkPermissions();
}

bool FolderGetSecureLinkAction::isBusy() const
{
    return m_dialog->isBusy();
}
