#pragma once

#include "widgets/dialogs/RequestDialog.h"

#include <memory>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace KVX {
class CoreUtils;
}

// A folder's link with permissions: an expiry after a number of days and an optional password.
// Opening loads the link's current permissions; "Get link" saves the link with the chosen ones.
class SecureLinkDialog : public RequestDialog
{
    Q_OBJECT

public:
    // The user's services are held weakly: a logout frees them, and the dialog goes on without.
    SecureLinkDialog(const QString &itemPath, std::weak_ptr<KVX::CoreUtils> coreUtils, const BrandingInterface *brand,
                     ClientConfig *config, std::unique_ptr<Corvane::OVMediaRequestManager> requestManager,
                     QWidget *parent = nullptr);
    ~SecureLinkDialog() override;

    // Once, after the dialog has been shown. The request runs on a pool thread while this thread
    // waits in an event loop.
    void loadLinkPermissions();
    // A load or a save is waiting for the server.
    bool isBusy() const { return m_busy > 0; }

public slots:
    void acceptButtonPressed() override;
    void cancelButtonPressed() override;

signals:
    void getLinkRequestCompleted(Corvane::OVRequestStatus result, const QString &itemName, const QString &url);
    // A load or a save that was waiting has returned.
    void waitEnded();

private:
    void updateAcceptButton();
    QString itemNameText(const char *source) const;

    QString m_itemPath;
    std::string itemGuid() const;

    std::weak_ptr<KVX::CoreUtils> m_coreUtils;
    bool m_passwordSet = false;
    int m_busy = 0;

    QLabel *m_descLabel = nullptr;
    QCheckBox *m_expireCheckBox = nullptr;
    QSpinBox *m_expireSpinBox = nullptr;
    QCheckBox *m_passwdCheckBox = nullptr;
    QLineEdit *m_passwdLineEdit = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
    QPushButton *m_acceptButton = nullptr;
};
