#pragma once

#include "widgets/dialogs/RequestDialog.h"

#include <memory>

class BrandingInterface;
class ClientConfig;
class QLabel;

namespace Corvane {
class OVMediaRequestManager;
}

namespace KVX {
class CoreUtils;
}

// Stand-in for the window that makes a shared folder private again: it names the folder and has
// a close button; it deletes no link yet, so deleteFolderLinkSuccess is never emitted by it. The
// confirmation and the request come with the real dialog behind the same signals.
class MakePrivateConfirmationDialog : public RequestDialog
{
    Q_OBJECT

public:
    MakePrivateConfirmationDialog(const QString &folderPath, KVX::CoreUtils *coreUtils,
                                  const BrandingInterface *brand, ClientConfig &config,
                                  std::unique_ptr<Corvane::OVMediaRequestManager> requestManager,
                                  QWidget *parent = nullptr);
    ~MakePrivateConfirmationDialog() override;

    const QString &folderPath() const { return m_folderPath; }

public slots:
    void acceptButtonPressed() override;
    void cancelButtonPressed() override;

signals:
    void deleteFolderLinkSuccess(const QString &folderPath);

private:
    QString m_folderPath;
};
