#include "widgets/sharingtools/MakePrivateConfirmationDialog.h"

#include "app/common/BrandingInterface.h"
#include "common/orvium/OVMediaRequestManager.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

MakePrivateConfirmationDialog::MakePrivateConfirmationDialog(
    const QString &folderPath, KVX::CoreUtils *, const BrandingInterface *brand, ClientConfig &,
    std::unique_ptr<Corvane::OVMediaRequestManager>, QWidget *parent)
    : RequestDialog(parent)
    , m_folderPath(folderPath)
{
    setWindowTitle(brand->getAppName());
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Making \"%1\" private is not available yet.")
                                     .arg(QDir(folderPath).dirName()), this));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

MakePrivateConfirmationDialog::~MakePrivateConfirmationDialog() = default;
