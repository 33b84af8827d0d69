#pragma once

#include "widgets/sharingtools/GetLinkActionInterface.h"

class SecureLinkDialog;

// A folder's link with the permissions the user chooses in the secure link dialog; everything
// after showing the dialog happens there.
class FolderGetSecureLinkAction : public GetLinkActionInterface
{
    Q_OBJECT

public:
    FolderGetSecureLinkAction(const QString &itemPath, const BrandingInterface *brand,
                              std::weak_ptr<KVX::CoreUtils> coreUtils,
                              ClientConfig &config, std::unique_ptr<Corvane::OVMediaRequestManager> requestManager);
    ~FolderGetSecureLinkAction() override;

    void closeWidgets() const override;
    void execute() override;
    bool isBusy() const override;

    SecureLinkDialog *dialog() const { return m_dialog.get(); }

private:
    std::unique_ptr<SecureLinkDialog> m_dialog;
};
