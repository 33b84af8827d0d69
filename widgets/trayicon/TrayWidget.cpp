/*
 * Builds and runs the panel that pops up from the tray icon: a row of buttons, a status line, a
 * list of items in transfer above recent ones, and a quota bar with the refresh control. Clicks
 * come out as signals, mostly after the panel has hidden itself, while setters bring state in. One
 * row widget follows an item through its life, moving between the transfer and recent layouts as
 * reports arrive. Each layout is paired with a map from item key to row; the two must change
 * together, and a key is in at most one map. A stacked widget shows the empty, list or first-sync
 * page.
 */
#include "widgets/trayicon/TrayWidget.h"

#include "app/common/BrandingInterface.h"
#include "common/client/ClientConfig.h"
#include "components/utils/LocalizableStrings.h"
#include "components/utils/TransferingItems.h"
#include "widgets/dialogs/ClickableLabel.h"
#include "widgets/historyWidget/HistoryWidget.h"
#include "widgets/historyWidget/LabelHoverWatcher.h"
#include "widgets/trayicon/NotSyncedItemsDialog.h"

#include <easylogging++.h>

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QDesktopWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

// Inside the class's own members a bare tr() would be the class's, whose context the
// translations do not have: every text of the tray is translated in the context "QObject".
QString translated(const char *text)
{
    return QObject::tr(text);
}

// The object name is what style sheets and findChild() can address the button by; the border is
// removed so that just the icon shows.
QPushButton *flatButton(const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setStyleSheet("border: none");
    return button;
}

QLabel *label(const QString &name, const QString &text, QWidget *parent)
{
    auto *result = new QLabel(text, parent);
    result->setObjectName(name);
    return result;
}

// Halves truncate toward zero and sums do not overflow: coordinates are taken as 64-bit.
int half(qint64 value)
{
    return int(value / 2);
}

} // namespace

// The order matters: buildForm() creates the widgets that every later line uses, and the actions
// must exist before the menu that lists them.
TrayWidget::TrayWidget(const BrandingInterface *brand, ClientConfig &config, QWidget *parent)
    : QFrame(parent)
    , m_brand(brand)
    , m_config(config)
{
    buildForm();
    setAttribute(Qt::WA_TranslucentBackground);
    // A popup window closes by itself when the user clicks elsewhere, so no code here has to watch
    // for that.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::MSWindowsOwnDC);

    m_appIconLabel->setPixmap(QPixmap(m_brand->getAppIconPicture()));
    m_appIconLabel->setFixedSize(20, 20);
    m_appNameLabel->setText(m_brand->getAppName());

    m_driveButton->setIcon(QIcon(m_brand->getOpenDriveButtonPicture()));
    m_driveButton->setIconSize(QSize(16, 16));
    connect(m_driveButton, &QPushButton::clicked, this, [this] {
        // The panel goes away before the signal is emitted, so whatever a receiver opens does not
        // have to compete with a popup that still holds the mouse and keyboard. The other buttons
        // and the menu actions keep the same order.
        hide();
        emit openDrive();
    });
    // Measured after the icon and its size are set, because the hint depends on both. The
    // settings, contacts and website buttons take this size too, which keeps the row even.
    const QSize buttonSize = m_driveButton->sizeHint();
    m_driveButton->setFixedSize(buttonSize);
    m_settingsButton->setFixedSize(buttonSize);

    m_settingsButton->setIcon(QIcon(m_brand->getSettingsButtonPicture()));
    m_settingsButton->setIconSize(QSize(16, 16));
    m_contactsButton->setFixedSize(buttonSize);
    m_contactsButton->setIcon(QIcon(m_brand->getContactsButtonPicture()));
    m_contactsButton->setIconSize(QSize(16, 16));
    connect(m_contactsButton, &QPushButton::clicked, this, [this] {
        hide();
        emit showContacts();
    });
    if (m_config.isContactsSyncSupported())
        m_contactsButton->hide();

    createActions();
    createSettingsMenu();

    m_websiteButton->setFixedSize(buttonSize);
    m_websiteButton->setIcon(QIcon(m_brand->getWebSiteButtonPicture()));
    m_websiteButton->setIconSize(QSize(16, 16));
    connect(m_websiteButton, &QPushButton::clicked, this, [this] {
        hide();
        emit goToWebsite();
    });

    m_refreshButton->setIcon(QIcon(m_brand->getRefreshButtonPicture()));
    m_refreshButton->setIconSize(QSize(16, 16));
    connect(m_refreshButton, &QPushButton::clicked, this, [this] {
        // Gives feedback at once: the button is swapped for the animated label until
        // setRefreshRunning() reports the real state. Unlike the other buttons, this one leaves
        // the panel open.
        m_refreshButton->hide();
        m_startRefreshLabel->show();
        emit startRefresh();
    });

    // One animation serves both labels. It has no parent and QLabel does not take ownership of a
    // movie, so the destructor deletes it.
    m_activityMovie = new QMovie(m_brand->getActivityAnimationPicture());
    auto *activity = new LabelHoverWatcher(m_activityMovie, QPixmap(m_brand->getActivityStillPicture()), this);
    for (QLabel *animated : {static_cast<QLabel *>(m_cancelLabel), m_startRefreshLabel}) {
        animated->setFixedSize(16, 16);
        animated->setScaledContents(true);
        animated->hide();
        animated->setCursor(Qt::ArrowCursor);
        animated->setMovie(m_activityMovie);
    }
    activity->watchHover(m_cancelLabel);
    activity->watchShown(m_startRefreshLabel);
    connect(m_cancelLabel, &ClickableLabel::clicked, this, &TrayWidget::cancelRefresh);

    m_notSyncedButton->setStyleSheet("QPushButton { border: none; font-size: 12px; text-decoration: underline; color: "
                                     + m_brand->getMainColor() + "; }");
    connect(m_notSyncedButton, &QPushButton::clicked, this, &TrayWidget::showNotSyncedItems);

    // With the direction reversed, the widget added last is drawn at the top. Index 0 is therefore
    // the bottom, oldest row, and the trimming, hiding and listing code below relies on that.
    for (QVBoxLayout *layout : {m_recentItemsLayout, m_transferItemsLayout}) {
        layout->setDirection(QBoxLayout::BottomToTop);
        layout->setAlignment(Qt::AlignTop);
    }
    // The lists are still empty, so this selects the page with the "no recent files" text.
    updateRecentWidget();
    translateUI();
}

// Frees the objects that have no parent: the menu, the animation and the dialog. What is a child
// of the panel goes with the QWidget destructor afterwards.
TrayWidget::~TrayWidget()
{
    // Deleting the menu leaves its actions alone, as they are children of the panel and the menu
    // merely lists them.
    delete m_settingsButton->menu();
    m_settingsButton->setMenu(nullptr);
    // The rows go with the panel's children; the animation is not a child.
    m_cancelLabel->setMovie(nullptr);
    // Both labels let go of the animation before it is deleted, so neither is left pointing at a
    // dead object.
    m_startRefreshLabel->setMovie(nullptr);
    delete m_activityMovie;
    // The dialog is created on first use; if it was never opened, the pointer is null and the
    // delete does nothing.
    delete m_notSyncedDialog;
}

// Creates the widget tree without pictures or visible texts; the constructor and translateUI()
// fill those in. From top to bottom the frame holds the button row, the status row, the link to
// items not synced, the page stack and the quota row.
void TrayWidget::buildForm()
{
    setObjectName("TrayWidget");
    resize(380, 502);
    // The width is fixed and the height is not, since the row with the not-synced link comes and
    // goes. The page stack and the top and bottom rows use the same 380 pixels, so a new width has
    // to be changed in each of them.
    setFixedWidth(380);
    setWindowTitle(QString());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_trayWidgetFrame = new QFrame(this);
    m_trayWidgetFrame->setObjectName("m_trayWidgetFrame");
    outer->addWidget(m_trayWidgetFrame);
    auto *frameLayout = new QVBoxLayout(m_trayWidgetFrame);
    frameLayout->setSpacing(0);
    frameLayout->setContentsMargins(0, 0, 0, 0);

    auto *top = new QWidget(m_trayWidgetFrame);
    top->setObjectName("m_topWidget");
    top->setFixedHeight(36);
    top->setMinimumWidth(380);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setSpacing(20);
    topLayout->setContentsMargins(10, 5, 10, 5);
    auto *logo = new QWidget(top);
    logo->setObjectName("m_appLogoWidget");
    auto *logoLayout = new QHBoxLayout(logo);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    m_appIconLabel = label("m_appIconLabel", QString(), logo);
    m_appIconLabel->setScaledContents(true);
    m_appNameLabel = label("m_appNameLabel", QString(), logo);
    logoLayout->addWidget(m_appIconLabel);
    logoLayout->addWidget(m_appNameLabel);
    topLayout->addWidget(logo);
    topLayout->addStretch(1);
    m_driveButton = flatButton("m_driveButton", top);
    m_contactsButton = flatButton("m_contactsButton", top);
    m_websiteButton = flatButton("m_websiteButton", top);
    m_settingsButton = flatButton("m_settingsButton", top);
    m_settingsButton->setStyleSheet("border: none\n");
    for (QPushButton *button : {m_driveButton, m_contactsButton, m_websiteButton, m_settingsButton})
        topLayout->addWidget(button);
    frameLayout->addWidget(top);

    auto *recentTop = new QWidget(m_trayWidgetFrame);
    recentTop->setObjectName("m_recentTopWidget");
    auto *recentTopLayout = new QHBoxLayout(recentTop);
    recentTopLayout->setContentsMargins(10, 5, 10, 5);
    m_recentFilesLabel = label("m_recentFilesLabel", QString(), recentTop);
    m_lastUpdateLabel = label("m_lastUpdateLabel", QString(), recentTop);
    recentTopLayout->addWidget(m_recentFilesLabel);
    // The status line takes the rest of the row, so a longer message wraps only when it must.
    m_lastUpdateLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    recentTopLayout->addWidget(m_lastUpdateLabel, 1);
    frameLayout->addWidget(recentTop);

    m_notSyncedWidget = new QWidget(m_trayWidgetFrame);
    m_notSyncedWidget->setObjectName("m_notSyncedWidget");
    auto *notSyncedLayout = new QHBoxLayout(m_notSyncedWidget);
    notSyncedLayout->setContentsMargins(10, 0, 10, 5);
    notSyncedLayout->addStretch(1);
    m_notSyncedButton = new QPushButton(m_notSyncedWidget);
    m_notSyncedButton->setObjectName("m_notSyncedButton");
    m_notSyncedButton->setFlat(true);
    m_notSyncedButton->setCursor(Qt::PointingHandCursor);
    notSyncedLayout->addWidget(m_notSyncedButton);
    // Hidden until setNotSyncedItems() brings at least one item.
    m_notSyncedWidget->hide();
    frameLayout->addWidget(m_notSyncedWidget);

    m_stackedWidget = new QStackedWidget(m_trayWidgetFrame);
    m_stackedWidget->setObjectName("m_stackedWidget");
    m_stackedWidget->setFixedSize(380, 400);
    m_emptyRecentPage = new QWidget(m_stackedWidget);
    m_emptyRecentPage->setObjectName("m_emptyRecentPage");
    auto *emptyLayout = new QVBoxLayout(m_emptyRecentPage);
    m_noRecentLabel = label("m_noRecentLabel", QString(), m_emptyRecentPage);
    m_noRecentLabel->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_noRecentLabel);
    m_stackedWidget->addWidget(m_emptyRecentPage);

    m_recentPage = new QWidget(m_stackedWidget);
    m_recentPage->setObjectName("m_recentPage");
    auto *recentLayout = new QVBoxLayout(m_recentPage);
    recentLayout->setContentsMargins(0, 0, 0, 0);
    auto *scrollArea = new QScrollArea(m_recentPage);
    scrollArea->setObjectName("m_scrollArea");
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // Lets the contents widget follow the width of the viewport. With the horizontal scroll bar
    // switched off, anything wider could not be reached.
    scrollArea->setWidgetResizable(true);
    auto *contents = new QWidget(scrollArea);
    contents->setObjectName("m_scrollAreaContents");
    auto *contentsLayout = new QVBoxLayout(contents);
    contentsLayout->setSpacing(0);
    contentsLayout->setContentsMargins(0, 0, 0, 0);
    m_transferItemsLayout = new QVBoxLayout();
    m_transferItemsLayout->setObjectName("m_transferItemsLayout");
    m_transferItemsLayout->setSpacing(0);
    m_recentItemsLayout = new QVBoxLayout();
    m_recentItemsLayout->setObjectName("m_recentItemsLayout");
    m_recentItemsLayout->setSpacing(0);
    // Transfers are added first and so stand above the recent items, in layouts of their own.
    // Either group can then be counted or emptied without searching through the other.
    contentsLayout->addLayout(m_transferItemsLayout);
    contentsLayout->addLayout(m_recentItemsLayout);
    // The expanding spacer takes the height left over, which keeps a short list at the top instead
    // of spreading its rows over the page.
    contentsLayout->addItem(new QSpacerItem(20, 349, QSizePolicy::Minimum, QSizePolicy::Expanding));
    scrollArea->setWidget(contents);
    recentLayout->addWidget(scrollArea);
    m_stackedWidget->addWidget(m_recentPage);

    m_firstSyncPage = new QWidget(m_stackedWidget);
    m_firstSyncPage->setObjectName("m_firstSyncPage");
    auto *firstLayout = new QVBoxLayout(m_firstSyncPage);
    firstLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_indexingLabel = label("m_indexingLabel", QString(), m_firstSyncPage);
    m_indexingLabel->setAlignment(Qt::AlignCenter);
    m_indexingLabel->setWordWrap(true);
    firstLayout->addWidget(m_indexingLabel);
    firstLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_indexingProgressLabel = label("m_indexingProgressLabel", QString(), m_firstSyncPage);
    m_indexingProgressLabel->setAlignment(Qt::AlignCenter);
    firstLayout->addWidget(m_indexingProgressLabel);
    m_indexingProgressBar = new QProgressBar(m_firstSyncPage);
    m_indexingProgressBar->setObjectName("m_indexingProgressBar");
    m_indexingProgressBar->setTextVisible(false);
    firstLayout->addWidget(m_indexingProgressBar);
    firstLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_stackedWidget->addWidget(m_firstSyncPage);
    frameLayout->addWidget(m_stackedWidget);

    auto *bottom = new QWidget(m_trayWidgetFrame);
    bottom->setObjectName("m_bottomWidget");
    bottom->setFixedHeight(36);
    bottom->setMinimumWidth(380);
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(10, 5, 10, 5);
    auto *quota = new QVBoxLayout();
    quota->setSpacing(2);
    m_quotaLabel = label("m_quotaLabel", QString(), bottom);
    m_quotaBar = new QProgressBar(bottom);
    m_quotaBar->setObjectName("m_quotaBar");
    m_quotaBar->setTextVisible(false);
    quota->addWidget(m_quotaLabel);
    quota->addWidget(m_quotaBar);
    bottomLayout->addLayout(quota, 1);
    // Three controls share this place in the row: the refresh button, the animation shown right
    // after a click, and the label that cancels. setRefreshRunning() decides which of them is
    // seen.
    m_refreshButton = flatButton("m_refreshButton", bottom);
    m_startRefreshLabel = label("m_startRefreshLabel", QString(), bottom);
    m_cancelLabel = new ClickableLabel(bottom);
    m_cancelLabel->setObjectName("m_cancelLabel");
    bottomLayout->addWidget(m_refreshButton);
    bottomLayout->addWidget(m_startRefreshLabel);
    bottomLayout->addWidget(m_cancelLabel);
    frameLayout->addWidget(bottom);
}

// The actions are children of the panel, so they outlive the menu that createSettingsMenu() builds
// from them.
void TrayWidget::createActions()
{
    // Takes a pointer to one of the panel's signals, so each action differs just in its text and
    // in the signal it emits after hiding the panel.
    const auto make = [this](const QString &text, void (TrayWidget::*signal)()) {
        auto *action = new QAction(text, this);
        connect(action, &QAction::triggered, this, [this, signal] {
            hide();
            emit(this->*signal)();
        });
        return action;
    };
    m_disableSyncAction = make(translated(LocalizableStrings::TRAY_DISABLE_SYNC), &TrayWidget::disableSync);
    m_enableSyncAction = make(translated(LocalizableStrings::TRAY_ENABLE_SYNC), &TrayWidget::enableSync);
    // The two sync actions are a pair of which one is visible. This start state matches sync being
    // on, until setSyncEnabled() says otherwise.
    m_enableSyncAction->setVisible(false);
    m_preferencesAction = make(translated(LocalizableStrings::TRAY_CHANGE_PREF), &TrayWidget::showSettings);
    m_aboutAction = make(translated(LocalizableStrings::TRAY_ABOUT), &TrayWidget::showAboutDialog);
    m_quitAction =
        make(translated(LocalizableStrings::TRAY_QUIT).replace("{APPNAME}", m_brand->getAppName()), &TrayWidget::quit);
}

void TrayWidget::createSettingsMenu()
{
    // Created without a parent, and setMenu() does not take ownership, so the panel must delete
    // it: here when a new menu replaces it, or in the destructor.
    auto *menu = new QMenu();
    menu->addAction(m_disableSyncAction);
    menu->addAction(m_enableSyncAction);
    menu->addAction(m_preferencesAction);
    menu->addSeparator();
    menu->addAction(m_aboutAction);
    menu->addSeparator();
    menu->addAction(m_quitAction);
    delete m_settingsButton->menu();
    m_settingsButton->setMenu(menu);
}

// Sets the texts that do not depend on state. The drive button's tool tip is absent because
// setOpenDriveEnabled() chooses it, and the menu's texts are set where the actions are made.
void TrayWidget::translateUI()
{
    const QString app = m_brand->getAppName();
    m_websiteButton->setToolTip(translated(LocalizableStrings::TRAY_GO_TO_WEBSITE).replace("{APPNAME}", app));
    m_settingsButton->setToolTip(translated(LocalizableStrings::TRAY_EDIT_SETTING));
    m_contactsButton->setToolTip(translated(LocalizableStrings::TRAY_CONTACTS));
    m_refreshButton->setToolTip(translated(LocalizableStrings::TRAY_UPDATE_NOW));
    m_cancelLabel->setToolTip(translated(LocalizableStrings::TRAY_CANCEL_UPDATE));
    m_recentFilesLabel->setText(translated(LocalizableStrings::TRAY_RECENT_FILES));
    m_noRecentLabel->setText(translated(LocalizableStrings::TRAY_NO_RECENT_FILES));
    m_indexingLabel->setText(translated(LocalizableStrings::INDEXING_MESSAGE).replace("{APPNAME}", app));
    m_indexingProgressLabel->setText(translated(LocalizableStrings::INDEXING_PREPARING));
}

// ---- placement

QPoint TrayWidget::placement(const QPoint &cursor, const QRect &iconGeometry, const QRect &available,
                             const QRect &screen, const QSize &panel)
{
    QRect bar = iconGeometry;
    // When the cursor is outside the reported icon, the rectangle is centred on the cursor
    // vertically and keeps its horizontal place. With a height of 40 and the cursor at y 1060, it
    // runs from 1040 to 1080. On a screen whose bottom is 1079 it is then moved up to 1039 and
    // 1079.
    if (!bar.contains(cursor)) {
        const int height = bar.height();
        bar.setTop(cursor.y() - half(height));
        bar.setBottom(cursor.y() + half(height));
        if (bar.top() < screen.top()) {
            bar.setTop(screen.top());
            bar.setBottom(screen.top() + height);
        } else if (bar.bottom() > screen.bottom()) {
            bar.setBottom(screen.bottom());
            bar.setTop(screen.bottom() - height);
        }
    }
    QPoint anchor(half(qint64(bar.left()) + bar.right()), half(qint64(bar.top()) + bar.bottom()));
    enum Edge { Top, Bottom, Left, Right } edge;
    // The icon's centre lies inside the work area, so the area's borders do not tell where the bar
    // is, as with a bar that hides itself. The nearest edge is taken instead.
    if (available.contains(anchor)) {
        // The order must match the Edge enumerators, because the index of the smallest distance is
        // cast to Edge. For an icon at x 1800 to 1823 and y 1040 to 1079 in an area of 1920 by
        // 1080, the distances are 1079, 39, 1823 and 119, which gives Bottom. On a tie the earlier
        // edge wins.
        const qint64 distances[] = {qint64(bar.bottom()) - available.top(), qint64(available.bottom()) - bar.top(),
                                    qint64(bar.right()) - available.left(), qint64(available.right()) - bar.left()};
        edge = Edge(std::min_element(std::begin(distances), std::end(distances)) - std::begin(distances));
        switch (edge) {
        case Top: anchor.setY(screen.top() + bar.height() + 1); break;
        // Leaves room for the bar, taking the icon's height as its thickness. With the screen's
        // bottom at 1079 and an icon 40 high, the anchor is at y 1038.
        case Bottom: anchor.setY(screen.bottom() - bar.height() - 1); break;
        case Left: anchor.setX(screen.left() + bar.width() + 1); break;
        case Right: anchor.setX(screen.right() - bar.width() - 1); break;
        }
    } else if (anchor.y() <= available.top()) {
        edge = Top;
        anchor.setY(available.top());
    } else if (anchor.y() > available.bottom()) {
        edge = Bottom;
        anchor.setY(available.bottom());
    } else if (anchor.x() < available.left()) {
        edge = Left;
        anchor.setX(available.left());
    } else {
        // What is left is a centre to the right: the tests above have ruled out the other three
        // sides and the area itself.
        edge = Right;
        anchor.setX(available.right());
    }

    // Returns how far the panel must move back to stay between low and high: positive when it
    // passes the high end, negative when it passes the low end, otherwise 0. If the panel is
    // larger than the area, the high end wins and the low end sticks out.
    const auto shiftFor = [](qint64 centre, qint64 halfSize, qint64 low, qint64 high) {
        const qint64 over = centre + halfSize - high;
        return over >= 0 ? over : std::min<qint64>(0, centre - halfSize - low);
    };
    if (edge == Top || edge == Bottom) {
        const qint64 halfWidth = panel.width() / 2;
        // A panel 380 wide centred at x 1811 in an area from 0 to 1919 reaches 82 too far, so its
        // left is 1811 - 82 - 190 = 1539. Centred at x 100 the shift is -90 and the left becomes
        // 0.
        const qint64 shift = shiftFor(anchor.x(), halfWidth, available.left(), available.right());
        const int left = int(anchor.x() - shift - halfWidth);
        // The panel hangs down from a top edge and stands on a bottom one: with the anchor at y
        // 1039 and a height of 502, its top is at 537.
        return QPoint(left, edge == Top ? anchor.y() : anchor.y() - panel.height());
    }
    const qint64 halfHeight = panel.height() / 2;
    const qint64 shift = shiftFor(anchor.y(), halfHeight, available.top(), available.bottom());
    const int top = int(anchor.y() - shift - halfHeight);
    return QPoint(edge == Left ? anchor.x() : anchor.x() - panel.width(), top);
}

void TrayWidget::showAt(const QPoint &cursor, const QRect &iconGeometry)
{
    // Null when the cursor is on no screen. The primary screen stands in for it, and a fixed
    // rectangle is used if there is none either, so placement() gets a usable area.
    QScreen *screen = QGuiApplication::screenAt(cursor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect full = screen ? screen->geometry() : available;
    // Moved before it is shown, so the panel does not flash up at its previous place.
    move(placement(cursor, iconGeometry, available, full, size()));
    show();
}

// ---- controls

void TrayWidget::setOpenDriveEnabled(bool enabled)
{
    m_driveButton->setEnabled(enabled);
    const char *text = enabled ? LocalizableStrings::TRAY_OPEN_DRIVE : LocalizableStrings::TRAY_OPEN_ROOT_FOLDER_UNAVAILABLE;
    m_driveButton->setToolTip(translated(text).replace("{APPNAME}", m_brand->getAppName()));
}

void TrayWidget::setGoToWebsiteEnabled(bool enabled)
{
    m_websiteButton->setEnabled(enabled);
}

void TrayWidget::setStartRefreshEnabled(bool enabled)
{
    m_refreshButton->setEnabled(enabled);
}

// Shows the action that would change the current state: "disable" while sync is on, "enable" while
// it is off. Both get the same enabled flag, so the one that appears later is already right.
void TrayWidget::setSyncEnabled(bool syncOn, bool enabled)
{
    m_disableSyncAction->setVisible(syncOn);
    m_enableSyncAction->setVisible(!syncOn);
    m_disableSyncAction->setEnabled(enabled);
    m_enableSyncAction->setEnabled(enabled);
}

// For short texts that stay on one line. An unchanged text returns early and leaves the label as
// it is, including any wrapping that setDashboardStatus() turned on.
void TrayWidget::setLastUpdateText(const QString &text)
{
    if (m_lastUpdateLabel->text() == text)
        return;
    m_lastUpdateLabel->setWordWrap(false);
    m_lastUpdateLabel->setText(text);
}

// Writes to the same label as setLastUpdateText(), so the later call wins; here a long message may
// wrap.
void TrayWidget::setDashboardStatus(const QString &text)
{
    m_lastUpdateLabel->setWordWrap(true);
    m_lastUpdateLabel->setText(text);
}

// Settles the controls after a click on refresh: the interim animation goes in either case, then
// the cancel label shows while a refresh runs and the button when it does not. The "no recent
// files" text is hidden meanwhile, as the refresh may still bring some.
void TrayWidget::setRefreshRunning(bool running)
{
    m_startRefreshLabel->hide();
    m_refreshButton->setVisible(!running);
    m_cancelLabel->setVisible(running);
    m_noRecentLabel->setVisible(!running);
}

// The length of the bar is usedShare, and its colours split that length into the user's part and
// the rest by ownShare, both in percent. Without a quota to show, the bar is disabled and empty.
void TrayWidget::setQuota(const QString &text, bool available, uint32_t ownShare, uint32_t usedShare, bool hideBar)
{
    m_hideQuotaBar = hideBar;
    m_quotaLabel->setText(text);
    m_quotaBar->setEnabled(available);
    if (available) {
        const QString main = m_brand->getMainColor();
        QString rule;
        // A full share needs one colour. As a gradient, its second stop would lie at 1.0001,
        // beyond the end of the range.
        if (ownShare == 100) {
            rule = "QProgressBar::chunk { background-color: " + main + "}";
        } else {
            QColor light(main);
            // 204 of 255 is 80 percent opacity, which makes the rest a paler tone of the brand
            // colour. The name must be in the ARGB form, since the plain one would drop the alpha.
            light.setAlpha(204);
            const QString lighter = light.name(QColor::HexArgb);
            const double f = ownShare / 100.0;
            // Two stops almost at the same place make a sharp border instead of a blend. An
            // ownShare of 40 gives the main colour from 0 to 0.4 and the lighter one from 0.4001
            // to 1.
            rule = "QProgressBar::chunk { background-color: qlineargradient(x0: 0, x2: 1, stop: 0 " + main
                + ", stop: " + QString::number(f, 'g', 6) + " " + main + ", stop: " + QString::number(f + 0.0001, 'g', 6)
                + " " + lighter + ", stop: 1 " + lighter + " )}";
        }
        m_quotaBar->setStyleSheet(rule);
        // Capped while still unsigned, so a huge share cannot turn negative in the cast; 130
        // percent shows as a full bar.
        m_quotaBar->setValue(int(std::min<uint32_t>(usedShare, 100)));
    } else {
        m_quotaBar->setValue(0);
    }
    m_quotaBar->setVisible(!m_hideQuotaBar);
}

// ---- recent list

void TrayWidget::connectRow(HistoryWidget *row)
{
    if (row->property("connectedToPanel").toBool())
        return;
    row->setProperty("connectedToPanel", true);
    connect(row, &HistoryWidget::showGetLinkDialog, this, [this](const QString &path) {
        hide();
        emit showGetLinkDialog(path);
    });
    connect(this, &TrayWidget::updateHistoryLastModLabel, row, &HistoryWidget::updateLastModLabel);
    connect(this, &TrayWidget::updateHistoryThumbnails, row, &HistoryWidget::updateThumbnail);
}

// Takes the events oldest first and puts each one's row on top, so the last event ends up as the
// top row. An item has one row: it is taken from the transfers, else from the recent rows, and
// created when neither has it.
void TrayWidget::addHistoryEntries(const std::vector<Corvane::HistoryEvent> &events)
{
    // Painting stops while rows move, so the batch appears in one step. There must be no return
    // between this and the call that turns it on again.
    setUpdatesEnabled(false);
    if (!events.empty() && m_toolsOptionsProvider)
        m_toolsOptionsProvider->updateCache();
    // Of a large batch just the last maxKeptRows events are worked through, as trimming would drop
    // rows for the earlier ones anyway. With 5 events more than the limit, the loop starts at
    // index 5.
    const size_t first = events.size() > size_t(maxKeptRows) ? events.size() - maxKeptRows : 0;
    for (size_t i = first; i < events.size(); ++i) {
        const Corvane::HistoryEvent &event = events[i];
        const std::string guid = event.getGuid();
        HistoryWidget *row = nullptr;
        bool uploaded = false;
        const auto inTransfer = m_transferRows.find(guid);
        if (inTransfer != m_transferRows.end()) {
            // The pointer is copied before the map entry is erased, as the iterator is dead
            // afterwards. The row changes map and layout together.
            row = inTransfer->second;
            m_transferRows.erase(inTransfer);
            m_transferItemsLayout->removeWidget(row);
            m_historyRows[guid] = row;
            row->reloadThumbnail();
            // Rows made by addTransferingItems() are not connected yet; they get their connections
            // here, on becoming recent items.
            connectRow(row);
            // Stays false for an item that was not in the transfer list, even when its event is a
            // remote add or update.
            uploaded = event.getOperation() == Corvane::HistoryEvent::RemoteAdd
                || event.getOperation() == Corvane::HistoryEvent::RemoteUpdate;
        } else if (const auto shown = m_historyRows.find(guid); shown != m_historyRows.end()) {
            // Taken out of its place here and added again below, which moves the row to the top
            // instead of showing the item twice.
            row = shown->second;
            m_recentItemsLayout->removeWidget(row);
            row->reloadThumbnail();
        } else {
            row = new HistoryWidget(event.getPath(), guid, m_brand, m_config);
            connectRow(row);
            m_historyRows[guid] = row;
            row->updateThumbnail();
        }
        // Without a provider the link is allowed; with one, its options for the path decide.
        const bool linkAllowed = !m_toolsOptionsProvider
            || (m_toolsOptionsProvider->getToolsOptions(event.getPath()).toBits() & ToolsOptionsProvider::GetLinkOption);
        row->setFilepath(event.getPath());
        row->setResult(event.getResult(), event.getTimestamp(), linkAllowed, uploaded);
        // The layout also makes the row a child of the list. That has to come before show(),
        // because a widget without a parent would open as a window of its own.
        m_recentItemsLayout->addWidget(row);
        row->show();
    }
    checkRecentListSize();
    updateRecentWidget();
    setUpdatesEnabled(true);
}

// Applies two limits, both from the oldest end: rows beyond maxKeptRows are destroyed, and of
// those kept the newest maxShownRows stay visible. With limits of 50 and 20, for example, 53 rows
// lose 3, and then indexes 0 to 29 are hidden.
void TrayWidget::checkRecentListSize()
{
    int count = m_recentItemsLayout->count();
    if (count > maxKeptRows) {
        for (int i = count - maxKeptRows; i > 0; --i) {
            // Index 0 is the oldest row each time, since takeAt() moves the others down. It also
            // hands over the layout item, which has to be deleted separately from its widget.
            QLayoutItem *item = m_recentItemsLayout->takeAt(0);
            if (auto *row = qobject_cast<HistoryWidget *>(item->widget())) {
                row->removeThumbnailOnDelete();
                // Erased while the row still exists, as the key is read from it; a pointer left in
                // the map would outlive the row.
                m_historyRows.erase(row->getGuid());
                row->hide();
                // Deletion waits for the event loop, so a row that is still handling an event is
                // not destroyed under it.
                row->deleteLater();
            }
            delete item;
        }
        count = maxKeptRows;
    }
    for (int i = 0; i < count - maxShownRows; ++i)
        if (QWidget *row = m_recentItemsLayout->itemAt(i)->widget())
            row->hide();
}

void TrayWidget::removeHistoryEntry(const Corvane::HistoryEvent &event)
{
    removeHistoryEntry(event.getGuid());
}

// Looks among the recent rows alone: an unknown key, or an item now in transfer, changes nothing.
void TrayWidget::removeHistoryEntry(const std::string &guid)
{
    const auto found = m_historyRows.find(guid);
    if (found == m_historyRows.end())
        return;
    HistoryWidget *row = found->second;
    // Taken before the row leaves the layout; the index arithmetic at the end counts from this
    // older total.
    const int count = m_recentItemsLayout->count();
    const int index = m_recentItemsLayout->indexOf(row);
    row->removeThumbnailOnDelete();
    delete m_recentItemsLayout->takeAt(index);
    delete row;
    m_historyRows.erase(found);
    if (index >= count - maxShownRows && m_recentItemsLayout->count() >= maxShownRows + 1)
        if (QWidget *hidden = m_recentItemsLayout->itemAt(count - maxShownRows - 1)->widget())
            hidden->show();
    updateRecentWidget();
}

// Hides each row so that it disappears at once, then leaves its deletion to the event loop. The
// maps are not touched, so a caller must clear the matching one right away or it keeps pointers to
// rows about to die.
void TrayWidget::clearLayout(QVBoxLayout *layout)
{
    while (layout->count() > 0) {
        QLayoutItem *item = layout->takeAt(0);
        if (QWidget *row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
}

void TrayWidget::clearHistory()
{
    clearLayout(m_recentItemsLayout);
    m_historyRows.clear();
    updateRecentWidget();
}

// Adds or updates the rows of the given items. Rows of items that are not in the list stay as they
// are, until a history event takes them over or clearTransferingItems() removes them.
void TrayWidget::addTransferingItems(const TransferingItems &items)
{
    setUpdatesEnabled(false);
    for (const TransferingItems::ItemInfo &info : items.getItems()) {
        // Looked up in the map that is filled by event guid, so a transfer and its later event
        // must use the same key for the row to be reused.
        const std::string key = info.itemKey().toStdString();
        HistoryWidget *row = nullptr;
        if (const auto shown = m_historyRows.find(key); shown != m_historyRows.end()) {
            row = shown->second;
            // The row leaves the recent map and layout before it enters the transfer ones, which
            // keeps each key in a single map.
            m_historyRows.erase(shown);
            m_recentItemsLayout->removeWidget(row);
            m_transferRows[key] = row;
            m_transferItemsLayout->addWidget(row);
            row->reloadThumbnail();
        } else if (const auto moving = m_transferRows.find(key); moving != m_transferRows.end()) {
            // Already in transfer: the row keeps its place and just its progress changes, so the
            // list does not jump with every report.
            row = moving->second;
        } else {
            row = new HistoryWidget(info.itemName().toStdString(), key, m_brand, m_config);
            m_transferRows[key] = row;
            m_transferItemsLayout->addWidget(row);
        }
        row->setProgress(info.percentage());
        // Needed for a reused row too, as it may have been among the older recent rows that are
        // kept hidden.
        row->show();
    }
    updateRecentWidget();
    setUpdatesEnabled(true);
}

void TrayWidget::clearTransferingItems()
{
    clearLayout(m_transferItemsLayout);
    m_transferRows.clear();
    updateRecentWidget();
}

void TrayWidget::setToolsOptionProvider(std::unique_ptr<ToolsOptionsProvider> provider)
{
    m_toolsOptionsProvider = std::move(provider);
}

// Selects the list page if either layout has a row, counting hidden ones, and the empty page
// otherwise. It also ends the first-sync view: it brings back the label that showFirstSyncStatus()
// hid and leaves that page.
void TrayWidget::updateRecentWidget()
{
    m_recentFilesLabel->show();
    QWidget *target = m_recentItemsLayout->count() + m_transferItemsLayout->count() == 0 ? m_emptyRecentPage
                                                                                         : m_recentPage;
    if (m_stackedWidget->currentWidget() != target)
        m_stackedWidget->setCurrentWidget(target);
}

// ---- first sync

void TrayWidget::showFirstSyncStatus()
{
    m_stackedWidget->setCurrentWidget(m_firstSyncPage);
    // A range from 0 to 0 makes the bar show a busy indicator, as there is no total yet.
    m_indexingProgressBar->setRange(0, 0);
    m_indexingProgressLabel->setText(translated(LocalizableStrings::INDEXING_PREPARING));
    m_recentFilesLabel->hide();
}

// Updates the first-sync page without switching to it; showFirstSyncStatus() does that. For 30 of
// 120 the text names both numbers, while 0 of 0 gives the general text and leaves the bar in its
// busy form.
void TrayWidget::updateReconcileProgress(int64_t number, int64_t total)
{
    m_indexingProgressBar->setValue(int(number));
    m_indexingProgressBar->setMaximum(int(total));
    if (number != 0 || total != 0)
        m_indexingProgressLabel->setText(translated(LocalizableStrings::INDEXING_ITEM)
                                             .replace("{number}", QString::number(number))
                                             .replace("{total}", QString::number(total)));
    else
        m_indexingProgressLabel->setText(translated(LocalizableStrings::INDEXING));
}

// Moves the same bar as updateReconcileProgress(), but keeps the "preparing" text, so the numbers
// are not spelled out in this phase.
void TrayWidget::updateGettingUpdatesProgress(int64_t number, int64_t total)
{
    m_indexingProgressBar->setValue(int(number));
    m_indexingProgressBar->setMaximum(int(total));
    m_indexingProgressLabel->setText(translated(LocalizableStrings::INDEXING_PREPARING));
}

void TrayWidget::showNotSyncedItems()
{
    LOG(INFO) << "Showing the items not synced";
    hide();
    // Created on first use and then kept, so a second click brings the same window forward. It has
    // no parent, which makes it independent of the popup and leaves its deletion to the
    // destructor.
    if (!m_notSyncedDialog)
        m_notSyncedDialog = new NotSyncedItemsDialog(m_brand);
    m_notSyncedDialog->setItems(m_notSyncedItems);
    m_notSyncedDialog->show();
    // A window that is already open, perhaps behind others, has to be raised and activated; show()
    // alone would not bring it forward.
    m_notSyncedDialog->raise();
    m_notSyncedDialog->activateWindow();
}

void TrayWidget::setNotSyncedItems(const std::vector<NotSyncedItem> &items)
{
    // Kept as a copy, because the dialog may be opened, or even created, long after this call.
    m_notSyncedItems = items;
    const int count = int(items.size());
    // One item has a text of its own, the others put the count in place of {number}. For 0 the
    // text does not matter, as the link is hidden below.
    m_notSyncedButton->setText(
        count == 1 ? translated(LocalizableStrings::NOT_SYNCED_ONE)
                   : translated(LocalizableStrings::NOT_SYNCED_MANY).replace("{number}", QString::number(count)));
    m_notSyncedWidget->setVisible(count > 0);
    // An open list follows the newest refresh.
    if (m_notSyncedDialog && m_notSyncedDialog->isVisible())
        m_notSyncedDialog->setItems(m_notSyncedItems);
}

// Reaches the rows through the signal that connectRow() tied to them. A row that has been in
// transfer since its creation is not connected and so does not take part.
void TrayWidget::checkThumbnails()
{
    emit updateHistoryThumbnails();
}

// ---- inspection

HistoryWidget *TrayWidget::historyRow(const std::string &guid) const
{
    const auto found = m_historyRows.find(guid);
    return found == m_historyRows.end() ? nullptr : found->second;
}

HistoryWidget *TrayWidget::transferRow(const std::string &key) const
{
    const auto found = m_transferRows.find(key);
    return found == m_transferRows.end() ? nullptr : found->second;
}

// Counts the rows in the layout, including those hidden beyond maxShownRows.
int TrayWidget::recentRowCount() const
{
    return m_recentItemsLayout->count();
}

int TrayWidget::transferRowCount() const
{
    return m_transferItemsLayout->count();
}

// Walks the layout backwards, so the newest row comes first, as on the screen. Hidden rows are in
// the result too.
std::vector<HistoryWidget *> TrayWidget::recentRows() const
{
    std::vector<HistoryWidget *> rows;
    for (int i = m_recentItemsLayout->count() - 1; i >= 0; --i)
        rows.push_back(qobject_cast<HistoryWidget *>(m_recentItemsLayout->itemAt(i)->widget()));
    return rows;
}
