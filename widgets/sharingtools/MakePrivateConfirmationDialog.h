#pragma once

#include "widgets/dialogs/RequestDialog.h"

#include <memory>

class QDialogButtonBox;
class QLabel;

namespace KVX {
class CoreUtils;
}

// Asks whether a folder's shared link is to be removed; "Remove" deletes the link on the server
// and clears the link id of the folder's record.
class MakePrivateConfirmationDialog : public RequestDialog
{
    Q_OBJECT

public:
    // The user's services are held weakly: a logout frees them, and the dialog goes on without.
    MakePrivateConfirmationDialog(const QString &folderPath, std::weak_ptr<KVX::CoreUtils> coreUtils,
                                  const BrandingInterface *brand, ClientConfig &config,
                                  std::unique_ptr<Corvane::OVMediaRequestManager> requestManager,
                                  QWidget *parent = nullptr);
    ~MakePrivateConfirmationDialog() override;

    const QString &folderPath() const { return m_folderPath; }
    // The removal is waiting for the server in an event loop of its own.
    bool isBusy() const { return m_busy; }

public slots:
    void acceptButtonPressed() override;
    void cancelButtonPressed() override;

signals:
    void deleteFolderLinkSuccess(const QString &folderPath);
    void waitEnded();

private:
    QString m_folderPath;
    std::weak_ptr<KVX::CoreUtils> m_coreUtils;
    bool m_busy = false;
    QLabel *m_iconLabel = nullptr;
    QLabel *m_descLabel = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
};
