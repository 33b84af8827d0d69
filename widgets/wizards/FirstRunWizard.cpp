#include "widgets/wizards/FirstRunWizard.h"

#include "app/common/BrandingInterface.h"
#include "common/orvium/store/RelativeItemLocalPathConverter.h"
#include "components/rootfolder/RootFolderManagerInterface.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FirstRunWizard::FirstRunWizard(const BrandingInterface *brand, ClientConfig &, const std::string &defaultRootFolderPath,
                               std::vector<std::string> remoteFolders, RootFolderManagerInterface &rootFolderManager,
                               QWidget *parent)
    : QDialog(parent)
    , m_rootFolderManager(rootFolderManager)
    , m_remoteFolders(std::move(remoteFolders))
{
    setWindowTitle(tr("Welcome to %1").arg(brand->getAppName()));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Your %1 folder will be created here:").arg(brand->getAppName()), this));
    m_path = new QLineEdit(QString::fromStdString(defaultRootFolderPath), this);
    m_path->setObjectName("rootFolderPath");
    layout->addWidget(m_path);
    m_error = new QLabel(this);
    m_error->setObjectName("error");
    layout->addWidget(m_error);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton *done = buttons->addButton(tr("Done"), QDialogButtonBox::AcceptRole);
    done->setObjectName("done");
    done->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &FirstRunWizard::finish);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void FirstRunWizard::finish()
{
    const QString path = QDir::cleanPath(m_path->text().trimmed());
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        m_error->setText(tr("Please give the full path of a folder."));
        return;
    }
    if (!m_rootFolderManager.create(path.toStdString())) {
        m_error->setText(tr("The folder cannot be created there."));
        return;
    }
    m_rootFolderPath = path.toStdString();
    // The login lists the server folders relative to the root ("./..."); the engine compares
    // selected folders with full local paths.
    for (std::string &folder : m_remoteFolders)
        folder = RelativeItemLocalPathConverter::convertToFullPath(m_rootFolderPath, folder);
    accept();
}
