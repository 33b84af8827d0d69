/*
 * Walks the user through two explanatory pages and, if there are watch folders that still exist on
 * disk, a third page with a checkable list of them. The constructor builds the pages, fills the
 * list and fixes the page count, which next() then uses to decide whether to advance or to accept
 * the dialog. Leaving the third page with the main button moves the checked folders on a worker
 * thread and stores the result in the configuration, while Skip accepts without moving anything.
 * Page indexes are hard-coded in next(), so the order of insertion matters.
 */
#include "widgets/wizards/UpgradeWizard.h"

#include "app/common/BrandingInterface.h"
#include "common/client/ClientConfig.h"
#include "common/utils/Obfuscator.h"
#include "components/utils/LocalizableStrings.h"
#include "components/utils/UiText.h"
#include "core/upgrade/WatchFoldersHelper.h"
#include "widgets/dialogs/ProgressDialog.h"
#include "widgets/wizards/WelcomeWizardPage.h"

#include <easylogging++.h>

#include <QDir>
#include <QFutureWatcher>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

// Plain pointers to the dialog's widgets; Qt's parent-child ownership deletes them, not this
// struct.
struct UpgradeWizard::Form
{
    QVBoxLayout *verticalLayout = nullptr;
    QStackedWidget *m_stackedWidget = nullptr;
    QPushButton *m_nextButton = nullptr;
    QPushButton *m_skipButton = nullptr;
    QWidget *page_3 = nullptr;
    QLabel *m_importWFImg = nullptr;
    QLabel *m_importWFTitleLabel = nullptr;
    QLabel *m_importWFDescLabel = nullptr;
    QListWidget *m_foldersListWidget = nullptr;

    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName("UpgradeWizard");
        dialog->resize(360, 410);
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName("verticalLayout");
        verticalLayout->setSpacing(12);
        verticalLayout->setContentsMargins(20, 20, 20, 20);
        // Ties the dialog's minimum size to that of the layout, so a page that needs more room
        // makes the dialog grow.
        verticalLayout->setSizeConstraint(QLayout::SetMinimumSize);
        // This expanding spacer and its twin below the stack share the spare height, which keeps
        // the pages vertically centred above the buttons.
        verticalLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
        m_stackedWidget = new QStackedWidget(dialog);
        m_stackedWidget->setObjectName("m_stackedWidget");
        verticalLayout->addWidget(m_stackedWidget);
        verticalLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
        m_nextButton = new QPushButton(dialog);
        m_nextButton->setObjectName("m_nextButton");
        verticalLayout->addWidget(m_nextButton);
        m_skipButton = new QPushButton(dialog);
        m_skipButton->setObjectName("m_skipButton");
        verticalLayout->addWidget(m_skipButton);

        page_3 = new QWidget();
        page_3->setObjectName("page_3");
        auto *layout = new QVBoxLayout(page_3);
        layout->setObjectName("verticalLayout_2");
        layout->setSpacing(12);
        layout->setContentsMargins(10, 0, 10, 0);
        m_importWFImg = label(page_3, "m_importWFImg");
        layout->addWidget(m_importWFImg);
        m_importWFTitleLabel = label(page_3, "m_importWFTitleLabel");
        layout->addWidget(m_importWFTitleLabel);
        m_importWFDescLabel = label(page_3, "m_importWFDescLabel");
        layout->addWidget(m_importWFDescLabel);
        m_foldersListWidget = new QListWidget(page_3);
        m_foldersListWidget->setObjectName("m_foldersListWidget");
        m_foldersListWidget->setSelectionMode(QAbstractItemView::NoSelection);
        m_foldersListWidget->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        m_foldersListWidget->setResizeMode(QListView::Fixed);
        m_foldersListWidget->setViewMode(QListView::ListMode);
        layout->addWidget(m_foldersListWidget);
        // The page was created without a parent; adding it here hands its ownership to the stack.
        // It sits at index 0 until init() inserts the two welcome pages before it.
        m_stackedWidget->addWidget(page_3);
    }

    static QLabel *label(QWidget *parent, const char *name)
    {
        auto *label = new QLabel(parent);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        return label;
    }
};

// References to the brand and the configuration are kept, so both must outlive the dialog.
UpgradeWizard::UpgradeWizard(const BrandingInterface &brand, const std::vector<std::string> &watchFolders,
                             const std::string &rootFolderPath, ClientConfig &config, QWidget *parent)
    : QDialog(parent)
    , m_form(std::make_unique<Form>())
    , m_brand(brand)
    , m_config(config)
    , m_pageCount(watchFolders.empty() ? 2 : 3)
    , m_rootFolderPath(rootFolderPath)
{
    init(brand);
    setupFolderList(watchFolders);
    // Folders that no longer exist are left out of the list, so a non-empty input can still give
    // an empty page. Two given paths that are both missing, for example, lower the count from 3 to
    // 2 and the folder page is never reached.
    if (m_form->m_foldersListWidget->count() == 0)
        m_pageCount = 2;
    // Connected only after the list is filled, since setting the flags and check state of each new
    // item would otherwise call itemChanged() during setup.
    connect(m_form->m_foldersListWidget, &QListWidget::itemChanged, this, &UpgradeWizard::itemChanged);
    // Inserting pages before the current one leaves the current widget unchanged, so without this
    // the dialog would open on the folder page.
    m_form->m_stackedWidget->setCurrentIndex(0);
}

UpgradeWizard::~UpgradeWizard() = default;

void UpgradeWizard::init(const BrandingInterface &brand)
{
    m_form->setupUi(this);
    // CustomizeWindowHint makes the cleared button hints take effect. The flags are set before the
    // dialog is shown, because changing them on a visible window hides it.
    setWindowFlags((windowFlags()
                    & ~(Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint))
                   | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    setWindowIcon(brandPicture(brand.getAppIconPicture()));
    setWindowTitle(uiText(LocalizableStrings::UPGRADE_WIZARD_TITLE, &brand));

    // Goes in at 0 and the next page at 1, which pushes the folder page to index 2, the index
    // next() tests for.
    m_form->m_stackedWidget->insertWidget(
        0, new WelcomeWizardPage(uiText(LocalizableStrings::UPGRADE_WIZARD_MOVE_TO_MF_TITLE, &brand),
                                 uiText(LocalizableStrings::UPGRADE_WIZARD_MOVE_TO_MF_DESC, &brand),
                                 brandPicture(brand.getFirstWizardPagePicture())));
    m_form->m_stackedWidget->insertWidget(
        1, new WelcomeWizardPage(uiText(LocalizableStrings::UPGRADE_WIZARD_SELECTIVE_SYNC_TITLE, &brand),
                                 uiText(LocalizableStrings::UPGRADE_WIZARD_SELECTIVE_SYNC_DESC, &brand),
                                 brandPicture(brand.getSecondWizardPagePicture())));

    m_form->m_importWFImg->setPixmap(brandPicture(brand.getWatchFolderWizardPagePicture()));
    m_form->m_importWFTitleLabel->setText("<b>" + uiText(LocalizableStrings::UPGRADE_WIZARD_MOVE_WF_TITLE, &brand)
                                          + "</b>");
    m_form->m_importWFDescLabel->setText(uiText(LocalizableStrings::UPGRADE_WIZARD_MOVE_WF_DESC, &brand));

    m_form->m_nextButton->setText(uiText(LocalizableStrings::UPGRADE_WIZARD_NEXT, &brand));
    m_form->m_nextButton->setDefault(true);
    connect(m_form->m_nextButton, &QPushButton::clicked, this, &UpgradeWizard::next);
    m_form->m_skipButton->setText(uiText(LocalizableStrings::UPGRADE_WIZARD_SKIP, &brand));
    m_form->m_skipButton->hide();
    // Accepts directly, bypassing next() and therefore the import.
    connect(m_form->m_skipButton, &QPushButton::clicked, this, &QDialog::accept);
}

void UpgradeWizard::setupFolderList(const std::vector<std::string> &watchFolders)
{
    for (const std::string &path : watchFolders) {
        const QDir folder(QString::fromUtf8(path.c_str()));
        if (!folder.exists()) {
            LOG(WARNING) << "Watch directory does not exists, not show it to the user";
            continue;
        }
        auto *item = new QListWidgetItem(folder.dirName(), m_form->m_foldersListWidget);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        // The tooltip doubles as storage for the full path, which getCheckedFolders() reads back;
        // the visible text is only the last path component.
        item->setData(Qt::ToolTipRole, folder.absolutePath());
    }
}

std::vector<std::string> UpgradeWizard::getCheckedFolders() const
{
    std::vector<std::string> folders;
    for (int row = 0; row < m_form->m_foldersListWidget->count(); ++row) {
        const QListWidgetItem *item = m_form->m_foldersListWidget->item(row);
        if (item->checkState() == Qt::Checked)
            folders.push_back(item->data(Qt::ToolTipRole).toString().toStdString());
    }
    return folders;
}

void UpgradeWizard::itemChanged(QListWidgetItem *item)
{
    // Moving needs at least one checked folder. The changed item is tested first, and the whole
    // list is scanned only when it was unchecked. With two folders, unchecking one leaves the
    // button enabled and unchecking the other disables it; Skip stays available.
    m_form->m_nextButton->setEnabled(item->checkState() == Qt::Checked || !getCheckedFolders().empty());
}

void UpgradeWizard::next()
{
    const int index = m_form->m_stackedWidget->currentIndex();
    // Index 2 exists as a reachable page only when the count is 3, so the check below then accepts
    // the dialog once the import has returned.
    if (index == 2)
        importWatchFolders();
    if (index + 1 >= m_pageCount) {
        accept();
        return;
    }
    // With two pages the next one is the last, so the button already gets its final caption; with
    // three it keeps the Next caption until the folder page.
    if (index == 0 && m_pageCount == 2)
        m_form->m_nextButton->setText(uiText(LocalizableStrings::UPGRADE_WIZARD_LAUNCH, &m_brand));
    if (index == 1) {
        m_form->m_nextButton->setEnabled(true);
        m_form->m_nextButton->setText(uiText(LocalizableStrings::UPGRADE_WIZARD_MOVE, &m_brand));
        m_form->m_skipButton->show();
    }
    if (index + 1 == 2) {
        // The stacked widget does not pass the wrapped description's height on to the layout.
        QLabel *description = m_form->m_importWFDescLabel;
        // The 20 are the page layout's left and right margins of 10 each. In a dialog 360 wide the
        // stack gets 320, and the text is measured at 300.
        description->setMinimumHeight(description->heightForWidth(m_form->m_stackedWidget->width() - 20));
    }
    m_form->m_stackedWidget->setCurrentIndex(index + 1);
}

void UpgradeWizard::importWatchFolders()
{
    const std::vector<std::string> folders = getCheckedFolders();
    std::string list;
    for (const std::string &folder : Obfuscator::filePathes(folders))
        list += (list.empty() ? "" : ", ") + folder;
    LOG(INFO) << "Watch folders to import " << list;

    ProgressDialog busy(this);
    busy.setLabelText(QString());
    QFutureWatcher<void> watcher;
    // Connected before setFuture(), so that the end of even a very short task is not missed.
    connect(&watcher, &QFutureWatcher<void>::finished, &busy, &QWidget::close);
    const std::string root = m_rootFolderPath;
    ClientConfig &config = m_config;
    // Folders and root are copied into the task, while the configuration is captured by reference
    // and written from the worker thread; the wait at the end keeps this function from returning
    // before that is done.
    const QFuture<void> task = QtConcurrent::run([folders, root, &config] {
        std::vector<Sync::WatchFolder> moved;
        for (const std::string &folder : folders) {
            const Sync::WatchFolder watchFolder = WatchFolderHelper::moveWatchFolder(folder, root);
            // An empty server or local name counts as a failed move. That folder is logged and
            // left out while the rest go on: if the second of three fails, the configuration
            // receives the other two.
            if (watchFolder.serverName.empty() || watchFolder.localName.empty()) {
                LOG(ERROR) << "Cannot import watch folder";
                continue;
            }
            moved.push_back(watchFolder);
        }
        config.setWatchFolders(WatchFolderHelper::serialize(moved));
    });
    watcher.setFuture(task);
    // The modal dialog keeps the interface responsive until the finished signal closes it. It is
    // skipped if the task has already ended.
    if (!task.isFinished())
        busy.exec();
    // Covers the case where the dialog was closed before the task ended; next() must not accept
    // while folders are still being moved.
    watcher.waitForFinished();
}
