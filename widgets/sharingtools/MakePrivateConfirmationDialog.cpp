#include "widgets/sharingtools/MakePrivateConfirmationDialog.h"

#include "app/common/BrandingInterface.h"
#include "common/orvium/OVMediaRequestManager.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

MakePrivateConfirmationDialog::MakePrivateConfirmationDialog(
    const QString &folderPath, KVX::CoreUtils *, const BrandingInterface *brand, ClientConfig &config,
    std::unique_ptr<Corvane::OVMediaRequestManager> requestManager, QWidget *parent)
    : RequestDialog(brand, &config, std::move(requestManager), parent)
    , m_folderPath(folderPath)
{
    setWindowTitle(brand->getAppName());
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Making \"%1\" private is not available yet.")
                                     .arg(QDir(folderPath).dirName()), this));
    auto *buttons = new QDialogButtonBox(this);
    addRejectRoleButton(buttons, tr("Close"));
    layout->addWidget(buttons);
}

void MakePrivateConfirmationDialog::acceptButtonPressed() {}

void MakePrivateConfirmationDialog::cancelButtonPressed()
{
    emit requestRejected();
    reject();
}

MakePrivateConfirmationDialog::~MakePrivateConfirmationDialog() = default;
