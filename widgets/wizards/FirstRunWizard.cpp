/*
 * Leads the user through up to three pages in a fixed-size dialog: a welcome, the choice of the
 * root folder and, when there is something to choose, a tree of server folders. One button drives
 * it: next() does the work of the current page, then moves on or accepts the dialog. A path
 * reaches the read-only field through checkRootFolder; leaving that page creates the folder and
 * fills m_rootFolderPath and m_selectedFolders. The tree page, when shown, replaces
 * m_selectedFolders with the folders left enabled. No page leads back to an earlier one.
 */
#include "widgets/wizards/FirstRunWizard.h"

#include "app/common/BrandingInterface.h"
#include "common/orvium/store/RelativeItemLocalPathConverter.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/StringsUtils.h"
#include "components/rootfolder/RootFolderManagerInterface.h"
#include "components/utils/LocalizableStrings.h"
#include "components/utils/UiText.h"
#include "core/coreFactory/CoreFactory.h"
#include "sync/LocalScannerInterface.h"
#include "sync/filters/InvalidCharsFilter.h"
#include "widgets/dialogs/ErrorMessageBox.h"
#include "widgets/selectiveSync/SelectiveSyncModel.h"
#include "widgets/wizards/WelcomeWizardPage.h"

#include <easylogging++.h>

#include <algorithm>

#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

// Plain pointers into the widget tree. The dialog owns the widgets through Qt's parent links, so
// destroying a Form deletes none of them.
struct FirstRunWizard::Form
{
    QVBoxLayout *verticalLayout = nullptr;
    QStackedWidget *m_stackedWidget = nullptr;
    QPushButton *m_nextButton = nullptr;
    QWidget *m_chooseFolderPage = nullptr;
    QLabel *m_chooseFolderImgLabel = nullptr;
    QLabel *m_chooseFolderTitleLabel = nullptr;
    QLabel *m_chooseFolderDescLabel = nullptr;
    QLineEdit *m_chooseFolderPathEdit = nullptr;
    QPushButton *m_chooseFolderBrowseButton = nullptr;
    QWidget *m_selSyncPage = nullptr;
    QLabel *m_selSyncImgLabel = nullptr;
    QLabel *m_selSyncTitleLabel = nullptr;
    QLabel *m_selSyncDescLabel = nullptr;
    QTreeView *m_foldersTreeView = nullptr;

    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName("FirstRunWizard");
        dialog->resize(280, 400);
        // Provisional size; fitPages() replaces it once the texts and pictures are set.
        dialog->setMaximumSize(280, 400);
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName("verticalLayout");
        verticalLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
        m_stackedWidget = new QStackedWidget(dialog);
        m_stackedWidget->setObjectName("m_stackedWidget");
        verticalLayout->addWidget(m_stackedWidget);
        verticalLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
        m_nextButton = new QPushButton(dialog);
        m_nextButton->setObjectName("m_nextButton");
        verticalLayout->addWidget(m_nextButton);

        // Created without a parent: the stacked widget takes ownership when the page is added to
        // it below.
        m_chooseFolderPage = new QWidget();
        m_chooseFolderPage->setObjectName("m_chooseFolderPage");
        auto *folderLayout = new QVBoxLayout(m_chooseFolderPage);
        folderLayout->setObjectName("verticalLayout_3");
        folderLayout->setContentsMargins(0, 0, 0, 0);
        m_chooseFolderImgLabel = label(m_chooseFolderPage, "m_chooseFolderImgLabel");
        folderLayout->addWidget(m_chooseFolderImgLabel);
        folderLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
        m_chooseFolderTitleLabel = label(m_chooseFolderPage, "m_chooseFolderTitleLabel");
        folderLayout->addWidget(m_chooseFolderTitleLabel);
        m_chooseFolderDescLabel = label(m_chooseFolderPage, "m_chooseFolderDescLabel");
        folderLayout->addWidget(m_chooseFolderDescLabel);
        folderLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
        m_chooseFolderPathEdit = new QLineEdit(m_chooseFolderPage);
        m_chooseFolderPathEdit->setObjectName("m_chooseFolderPathEdit");
        // Read-only, so the field holds either nothing or a path that checkRootFolder has accepted
        // and ended with the app folder.
        m_chooseFolderPathEdit->setReadOnly(true);
        folderLayout->addWidget(m_chooseFolderPathEdit);
        m_chooseFolderBrowseButton = new QPushButton(m_chooseFolderPage);
        m_chooseFolderBrowseButton->setObjectName("m_chooseFolderBrowseButton");
        folderLayout->addWidget(m_chooseFolderBrowseButton);
        folderLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
        m_stackedWidget->addWidget(m_chooseFolderPage);

        m_selSyncPage = new QWidget();
        m_selSyncPage->setObjectName("m_selSyncPage");
        auto *selSyncLayout = new QVBoxLayout(m_selSyncPage);
        selSyncLayout->setObjectName("verticalLayout_2");
        selSyncLayout->setContentsMargins(0, 0, 0, 0);
        m_selSyncImgLabel = label(m_selSyncPage, "m_selSyncImgLabel");
        selSyncLayout->addWidget(m_selSyncImgLabel);
        m_selSyncTitleLabel = label(m_selSyncPage, "m_selSyncTitleLabel");
        selSyncLayout->addWidget(m_selSyncTitleLabel);
        m_selSyncDescLabel = label(m_selSyncPage, "m_selSyncDescLabel");
        selSyncLayout->addWidget(m_selSyncDescLabel);
        m_foldersTreeView = new QTreeView(m_selSyncPage);
        m_foldersTreeView->setObjectName("m_foldersTreeView");
        m_foldersTreeView->setSelectionMode(QAbstractItemView::NoSelection);
        m_foldersTreeView->setTextElideMode(Qt::ElideNone);
        m_foldersTreeView->setSortingEnabled(false);
        m_foldersTreeView->setHeaderHidden(true);
        m_foldersTreeView->header()->setStretchLastSection(false);
        selSyncLayout->addWidget(m_foldersTreeView);
        m_stackedWidget->addWidget(m_selSyncPage);
    }

    // Word wrap makes a label's height depend on its width, which is why fitPages() has to ask the
    // layout for a height at a given width.
    static QLabel *label(QWidget *parent, const char *name)
    {
        auto *label = new QLabel(parent);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        return label;
    }
};

// brand must not be null, and both it and rootFolderManager must outlive the dialog, since later
// button clicks still use them. localScanner may be null; createRootFolderPath then takes the root
// folder as the whole list of local folders.
FirstRunWizard::FirstRunWizard(const BrandingInterface *brand, ClientConfig &config,
                               const std::string &defaultRootFolderPath, std::vector<std::string> serverFolders,
                               RootFolderManagerInterface &rootFolderManager,
                               std::unique_ptr<Sync::LocalScannerInterface> localScanner, QWidget *parent)
    : QDialog(parent)
    , m_form(std::make_unique<Form>())
    , m_brand(brand)
    , m_config(config)
    , m_serverFolders(std::move(serverFolders))
    , m_rootFolderManager(rootFolderManager)
    , m_localScanner(std::move(localScanner))
{
    m_form->setupUi(this);
    // The close button goes because reject() does nothing. Changing the flags of a visible window
    // hides it, so this belongs here, before the dialog is shown.
    setWindowFlags((windowFlags()
                    & ~(Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint))
                   | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    setWindowIcon(brandPicture(m_brand->getAppIconPicture()));
    setWindowTitle(text(LocalizableStrings::FIRST_RUN_WIZARD_TITLE));

    // Inserting at 0 pushes the two pages from setupUi up to 1 (folder) and 2 (tree). The switch
    // in next() depends on exactly these indexes.
    m_form->m_stackedWidget->insertWidget(
        0, new WelcomeWizardPage(text(LocalizableStrings::UPGRADE_WIZARD_MOVE_TO_MF_TITLE),
                                 text(LocalizableStrings::UPGRADE_WIZARD_MOVE_TO_MF_DESC),
                                 brandPicture(m_brand->getFirstWizardPagePicture())));

    m_form->m_chooseFolderImgLabel->setPixmap(brandPicture(m_brand->getRootFolderWizardPagePicture()));
    m_form->m_chooseFolderTitleLabel->setText("<b>" + text(LocalizableStrings::FIRST_RUN_WIZARD_CHOOSE_ROOT_FOLDER_TITLE)
                                              + "</b>");
    m_form->m_chooseFolderDescLabel->setText(text(LocalizableStrings::FIRST_RUN_WIZARD_CHOOSE_ROOT_FOLDER_DESC));
    // The default chooser returns an empty string when the user cancels, which checkRootFolder
    // takes as "keep the current path". A replacement given to setFolderChooser should do the
    // same.
    m_folderChooser = [this](const QString &caption, const QString &start) {
        return QFileDialog::getExistingDirectory(this, caption, start,
                                                 QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    };
    // The default path goes through the same rules as a browsed one. If it is refused, the message
    // box opens during construction and the field stays empty, so next() cannot leave the folder
    // page until another folder is chosen.
    checkRootFolder(QString::fromStdString(defaultRootFolderPath));
    m_form->m_chooseFolderBrowseButton->setText(text(LocalizableStrings::FIRST_RUN_WIZARD_CHOOSE_ROOT_FOLDER_BROWSE));
    connect(m_form->m_chooseFolderBrowseButton, &QPushButton::clicked, this, &FirstRunWizard::browse);

    m_form->m_selSyncImgLabel->setPixmap(brandPicture(m_brand->getSecondWizardPagePicture()));
    m_form->m_selSyncTitleLabel->setText("<b>" + text(LocalizableStrings::FIRST_RUN_WIZARD_SELECTIVE_SYNC_TITLE) + "</b>");
    m_form->m_selSyncDescLabel->setText(text(LocalizableStrings::FIRST_RUN_WIZARD_SELECTIVE_SYNC_DESC));

    m_form->m_nextButton->setText(text(LocalizableStrings::UPGRADE_WIZARD_NEXT));
    m_form->m_nextButton->setDefault(true);
    connect(m_form->m_nextButton, &QPushButton::clicked, this, &FirstRunWizard::next);

    // A view does not own its delegate, so the dialog is made the parent and deletes it.
    m_form->m_foldersTreeView->setItemDelegate(new SelectiveSyncItemDelegate(this));
    m_form->m_stackedWidget->setCurrentIndex(0);
    // Has to come after the window title, the texts and the pictures, because the size is measured
    // from them.
    fitPages();
}

void FirstRunWizard::fitPages()
{
    // Wide enough for the title beside the title bar's icon and buttons, so that the window
    // manager does not cut it, and one height for every page, so that the window does not jump.
    QFont titleFont = font();
    titleFont.setBold(true);
    // A bold title 200 pixels wide gives 200 + 130 = 330; one of 100 gives 230 and is raised to
    // 280.
    const int width = std::max(280, QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + 130);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    int height = sizeHint().height();
    // The plain size hint assumes the layout's own preferred width. With wrapped labels the height
    // is asked for again at the width really used; 400 remains the lower bound.
    if (layout() && layout()->hasHeightForWidth())
        height = layout()->totalHeightForWidth(width);
    setFixedSize(width, std::max(400, height));
}

// Defaulted here, where Form is a complete type, as deleting m_form requires.
FirstRunWizard::~FirstRunWizard() = default;

void FirstRunWizard::setFolderChooser(FolderChooser chooser)
{
    m_folderChooser = std::move(chooser);
}

QString FirstRunWizard::text(const char *source) const
{
    return uiText(source, m_brand);
}

void FirstRunWizard::browse()
{
    checkRootFolder(m_folderChooser(text(LocalizableStrings::FIRST_RUN_WIZARD_CHOOSE_ROOT_FOLDER_TITLE),
                                    m_form->m_chooseFolderPathEdit->text()));
}

// Turns a chosen folder into the root folder path and puts it in the field. With the app name
// "App", "/home/user/" becomes "/home/user/App", while "/data/App/" becomes "/data/App" and gets
// no second "App". An empty choice or a refused drive leaves the field as it was.
void FirstRunWizard::checkRootFolder(const QString &chosen)
{
    if (chosen.isEmpty())
        return;
    QString path = chosen;
    // Trailing slashes would defeat the suffix test below. The size check keeps a lone "/", which
    // is then treated as an empty prefix, giving "/App" and not "//App".
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const QString appFolder = "/" + m_brand->getAppName();
    // The slash in appFolder makes the test match a whole folder name: "/data/MyApp" does not
    // count and becomes "/data/MyApp/App". Case matters too, so "/data/app" becomes
    // "/data/app/App".
    if (!path.endsWith(appFolder, Qt::CaseSensitive))
        path = (path == "/" ? QString() : path) + appFolder;
    const std::string utf8 = path.toStdString();
    if (Corvane::FileSystem::isNetworkDrivePath(utf8)) {
        LOG(INFO) << "User selected root folder on a network drive";
        showErrorMessage(text(LocalizableStrings::ROOT_FOLDER_SELECTION_NETWORK_DRIVE_ERROR));
        return;
    }
    if (Corvane::FileSystem::isRemovableDrivePath(utf8)) {
        LOG(INFO) << "User selected root folder on a removable drive";
        showErrorMessage(text(LocalizableStrings::ROOT_FOLDER_SELECTION_REMOVABLE_DRIVE_ERROR));
        return;
    }
    m_form->m_chooseFolderPathEdit->setText(path);
}

void FirstRunWizard::next()
{
    switch (m_form->m_stackedWidget->currentIndex()) {
    case 0:
        m_form->m_stackedWidget->setCurrentIndex(1);
        break;
    case 1:
        if (!createRootFolderPath(m_form->m_chooseFolderPathEdit->text().toStdString()))
            return;
        // The tree page is offered when the list of local folders has a single entry and the
        // server has enough usable folders. Otherwise the wizard ends here and the scanned list
        // stands as the selection. The order matters: createRootFolderPath has just set both
        // members read here.
        if (m_selectedFolders.size() == 1 && setupSelectiveSyncPage(m_serverFolders, m_rootFolderPath)) {
            m_form->m_stackedWidget->setCurrentIndex(2);
            return;
        }
        accept();
        break;
    default:
        saveSelectedFolders();
        accept();
        break;
    }
}

// Deliberately empty: QDialog sends Escape and close requests here, and the base version would end
// the wizard before a root folder exists.
void FirstRunWizard::reject()
{
}

bool FirstRunWizard::createRootFolderPath(const std::string &path)
{
    std::string copy = path;
    Corvane::StringsUtils::replaceAll(copy, "\\", "/");
    // An empty path would make the working folder the root folder.
    if (copy.empty() || !m_rootFolderManager.create(copy)) {
        LOG(ERROR) << "Unable to create root folder " << Obfuscator::filePath(copy);
        showErrorMessage(text(LocalizableStrings::FIRST_RUN_WIZARD_CHOOSE_ROOT_FOLDER_CREATION_ERROR));
        return false;
    }
    // Set only after the folder was created, so a failed attempt leaves both members unchanged and
    // the user can try again.
    m_rootFolderPath = copy;
    m_selectedFolders = m_localScanner ? m_localScanner->scanSubfolders(m_rootFolderPath) : std::vector<std::string>{copy};
    LOG(INFO) << "Root folder: " << Obfuscator::filePath(m_rootFolderPath);
    std::string folders;
    for (const std::string &folder : Obfuscator::filePathes(m_selectedFolders))
        folders += (folders.empty() ? "" : ", ") + folder;
    LOG(INFO) << "Local folders: " << folders;
    return true;
}

// Sorts the server folders into usable and unusable ones and loads the tree. Returns false, with
// no model set, when there is nothing worth choosing; next() then accepts straight away.
bool FirstRunWizard::setupSelectiveSyncPage(const std::vector<std::string> &serverFolders,
                                           const std::string &rootFolderPath)
{
    QStringList valid;
    QStringList invalid;
    {
        KVX::CoreFactory factory(m_config);
        const std::unique_ptr<Sync::InvalidCharsFilter> filter = factory.getInvalidCharsFilter(rootFolderPath);
        for (const std::string &folder : serverFolders) {
            const std::string fullPath = RelativeItemLocalPathConverter::convertToFullPath(rootFolderPath, folder);
            const std::string name = Corvane::FileSystem::baseName(fullPath);
            const std::string parent = Corvane::FileSystem::dirName(fullPath);
            // A folder is unusable if its own name or the path above it is filtered, so a valid
            // name below a bad parent is refused too. Without a filter every folder is valid.
            if (filter && (filter->filterItem(name) || filter->filterByPath(parent)))
                invalid << QString::fromStdString(fullPath);
            else
                valid << QString::fromStdString(fullPath);
        }
    }
    // Invalid folders do not count: one valid and three invalid ones still skip the page.
    if (valid.size() < 2)
        return false;
    auto *model = new SelectiveSyncModel(QString::fromStdString(rootFolderPath), valid, QStringList(), invalid);
    // The view does not take ownership of its model, so the dialog does.
    model->setParent(this);
    m_form->m_foldersTreeView->setModel(model);
    m_form->m_foldersTreeView->header()->setStretchLastSection(false);
    // Column 0 exists only once the model is set, so this cannot move to setupUi. Sizing to
    // contents, with no eliding, lets long names scroll sideways instead of being cut.
    m_form->m_foldersTreeView->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    return true;
}

void FirstRunWizard::saveSelectedFolders()
{
    // Without a model the list from the scan is kept; with one it is replaced entirely, not added
    // to.
    auto *model = qobject_cast<SelectiveSyncModel *>(m_form->m_foldersTreeView->model());
    if (!model)
        return;
    m_selectedFolders.clear();
    for (const QString &folder : model->getEnabledDirList())
        m_selectedFolders.push_back(folder.toUtf8().toStdString());
}

// Blocks until the user closes the box, so callers carry on only after the message was dismissed.
void FirstRunWizard::showErrorMessage(const QString &message)
{
    ErrorMessageBox box(m_brand, message, text(LocalizableStrings::OK_), this);
    box.exec();
}
