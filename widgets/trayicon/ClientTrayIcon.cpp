/*
 * Drives the system tray icon and the panel that opens from it, passing sync reports down to the
 * panel and the panel's actions on as signals or desktop openings. setState() is the centre: it
 * picks the picture, the visibility and the actions on offer, and the status and quota texts
 * depend on the state it stored. Transfer lists and single history events are held back by
 * schedulePanelUpdate() and delivered together by flushPanelUpdates(). Calls that clear or edit
 * those two lists directly flush first, so that the panel gets the changes in order.
 */
#include "widgets/trayicon/ClientTrayIcon.h"

#include "app/common/BrandingInterface.h"
#include "common/client/ClientConfig.h"
#include "common/utils/Obfuscator.h"
#include "components/utils/LocalizableStrings.h"
#include "widgets/dialogs/DesktopOpen.h"
#include "widgets/trayicon/TrayWidget.h"

#include <easylogging++.h>

#include <QCursor>
#include <QDesktopServices>
#include <QUrl>

#include <utility>

// The state's number is the index, so the names must stand in the order of the state values. A new
// state needs both a name and a higher bound here; until then 9 gives "Undefined".
const char *trayStateToString(int state)
{
    static const char *const names[] = {"logout", "online", "offline", "warning", "syncing", "drive unavailable",
                                        "online with sync disabled", "offline with sync disabled", "grace period"};
    return state >= 0 && state <= 8 ? names[state] : "Undefined";
}

ClientTrayIcon::ClientTrayIcon(const BrandingInterface *brand, ClientConfig &config, QObject *parent)
    : QSystemTrayIcon(parent)
    , m_brand(brand)
    , m_config(config)
{
    m_trayWidget = new TrayWidget(brand, config);
    createIconMap();
    setupTrayWidget();
    connect(this, &QSystemTrayIcon::activated, this, &ClientTrayIcon::onActivated);
    connect(this, &QSystemTrayIcon::messageClicked, this, &ClientTrayIcon::onMessageClicked);
    m_panelUpdateTimer.setSingleShot(true);
    connect(&m_panelUpdateTimer, &QTimer::timeout, this, &ClientTrayIcon::flushPanelUpdates);
    // Comes last, because setState() uses both the panel and the icon map.
    setState(Logout);
}

ClientTrayIcon::~ClientTrayIcon()
{
    // The panel was created without a parent, so no Qt parent frees it.
    delete m_trayWidget;
}

void ClientTrayIcon::createIconMap()
{
    m_iconMap.insert(Online, QIcon(m_brand->getOnlineTrayIconPicture()));
    m_iconMap.insert(Offline, QIcon(m_brand->getOfflineTrayIconPicture()));
    m_iconMap.insert(TrayNotifyableInterface::Warning, QIcon(m_brand->getWarningTrayIconPicture()));
    m_iconMap.insert(Syncing, QIcon(m_brand->getSyncingTrayIconPicture()));
    // Each state its own picture where the brand has one, so that offline and syncing disabled,
    // or a missing folder and an expired account, do not look alike.
    const auto own = [this](int state, const QString &picture, int fallback) {
        // The fallback is read from the map at this moment, so the four basic pictures must be
        // inserted before the first call.
        m_iconMap.insert(state, picture.isEmpty() ? m_iconMap.value(fallback) : QIcon(picture));
    };
    own(DriveUnavailable, m_brand->getDriveUnavailableTrayIconPicture(), TrayNotifyableInterface::Warning);
    own(OfflineSyncDisabled, m_brand->getOfflineSyncDisabledTrayIconPicture(), Offline);
    own(OnlineSyncDisabled, m_brand->getSyncDisabledTrayIconPicture(), Offline);
    own(GracePeriod, m_brand->getGracePeriodTrayIconPicture(), TrayNotifyableInterface::Warning);
}

void ClientTrayIcon::setupTrayWidget()
{
    TrayWidget *panel = m_trayWidget;
    connect(panel, &TrayWidget::showAboutDialog, this, &ClientTrayIcon::showAboutDialog);
    connect(panel, &TrayWidget::openDrive, this, &ClientTrayIcon::openDrive);
    connect(panel, &TrayWidget::goToWebsite, this, &ClientTrayIcon::goToWebsite);
    connect(panel, &TrayWidget::enableSync, this, &ClientTrayIcon::enableSyncAction);
    connect(panel, &TrayWidget::disableSync, this, &ClientTrayIcon::disableSyncAction);
    connect(panel, &TrayWidget::showSettings, this, &ClientTrayIcon::showSettings);
    connect(panel, &TrayWidget::quit, this, &ClientTrayIcon::quitAction);
    connect(panel, &TrayWidget::startRefresh, this, &ClientTrayIcon::startRefreshAction);
    connect(panel, &TrayWidget::cancelRefresh, this, &ClientTrayIcon::cancelRefreshAction);
    connect(panel, &TrayWidget::showGetLinkDialog, this, &ClientTrayIcon::showGetLinkDialog);
    connect(panel, &TrayWidget::showGetLink, this, &ClientTrayIcon::showGetLink);
    connect(panel, &TrayWidget::showContacts, this, &ClientTrayIcon::showContacts);
    connect(this, &ClientTrayIcon::openVirtualDrive, this, &ClientTrayIcon::openDrive);
}

// ---- state and texts

void ClientTrayIcon::setState(const TrayState &state)
{
    // A repeated state changes nothing, which also keeps it out of the log.
    if (state == m_state)
        return;
    const TrayState previous = m_state;
    m_state = state;
    m_trayWidget->setOpenDriveEnabled(state != DriveUnavailable);
    m_trayWidget->setGoToWebsiteEnabled(state != Offline && state != OfflineSyncDisabled);
    // Offline, "Update now" asks whether the server is back.
    m_trayWidget->setStartRefreshEnabled(state != DriveUnavailable && state != OnlineSyncDisabled
                                         && state != OfflineSyncDisabled);
    m_trayWidget->setSyncEnabled(state != OnlineSyncDisabled && state != OfflineSyncDisabled,
                                 state != Offline && state != DriveUnavailable && state != OfflineSyncDisabled);
    // The thumbnails are checked when an offline state is left, as from Offline to Online, but not
    // on a change between the two offline states.
    const bool wasOffline = previous == Offline || previous == OfflineSyncDisabled;
    if (state != Offline && state != OfflineSyncDisabled && wasOffline)
        m_trayWidget->checkThumbnails();
    setIcon(m_iconMap.value(state));
    // Logout has no picture in the map and gets an empty icon, which is hidden here.
    setVisible(state != Logout);
    LOG(INFO) << "Tray icon state changed to " << trayStateToString(state);
}

void ClientTrayIcon::showStatusMessage(const QString &text, TrayMessageType type)
{
    m_balloonOpensNotSynced = false;
    // The time is in milliseconds, so the balloon asks for ten seconds; the desktop may choose its
    // own.
    showMessage(m_brand->getAppName(), text,
                type == TrayMessageType::Information ? QSystemTrayIcon::NoIcon : QSystemTrayIcon::Warning, 10000);
}

void ClientTrayIcon::showNotSyncedMessage(const QString &text)
{
    showStatusMessage(text, TrayMessageType::ItemNotSynced);
    // Set after the call, because showStatusMessage() clears the flag. In the other order a click
    // would open the drive instead of the list.
    m_balloonOpensNotSynced = true;
}

void ClientTrayIcon::setToolTipText(const QString &text)
{
    // Compared first, so that a repeated text causes no update of the tray icon.
    if (toolTip() != text)
        setToolTip(text);
}

void ClientTrayIcon::setSyncStatusText(const QString &text)
{
    // A state's or an error's message may be long: it wraps instead of widening the panel.
    if (m_state != Online && m_state != Syncing && m_state != Logout)
        m_trayWidget->setDashboardStatus(text);
    else
        m_trayWidget->setLastUpdateText(text);
}

void ClientTrayIcon::setQuotaStatusText(const QString &text, uint32_t ownShare, uint32_t usedShare, bool unlimited)
{
    // Offline, the given text is replaced by a fixed one, while the shares are still passed on.
    if (m_state == Offline || m_state == OfflineSyncDisabled)
        m_trayWidget->setQuota(QObject::tr(LocalizableStrings::TRAY_QUOTA_OFFLINE), false, ownShare, usedShare, unlimited);
    else
        m_trayWidget->setQuota(text, true, ownShare, usedShare, unlimited);
}

// ---- refresh

void ClientTrayIcon::startSync()
{
    setState(Syncing);
    m_trayWidget->setRefreshRunning(true);
    m_trayWidget->updateRecentWidget();
}

void ClientTrayIcon::startFirstSync()
{
    setState(Syncing);
    m_trayWidget->setRefreshRunning(true);
    m_trayWidget->showFirstSyncStatus();
}

void ClientTrayIcon::firstSyncCompleted()
{
    const QString text =
        QObject::tr(LocalizableStrings::FIRST_SYNC_COMPLETED).replace("{APPNAME}", m_brand->getAppName());
    // A click on this balloon opens the drive, even if the one before it was about items not
    // synced.
    m_balloonOpensNotSynced = false;
    showMessage(m_brand->getAppName(), text, QSystemTrayIcon::NoIcon, 10000);
}

void ClientTrayIcon::startPropagate()
{
    m_trayWidget->updateRecentWidget();
}

void ClientTrayIcon::updateReconcileProgress(int64_t number, int64_t total)
{
    m_trayWidget->updateReconcileProgress(number, total);
}

void ClientTrayIcon::updateGettingUpdatesProgress(int64_t number, int64_t total)
{
    m_trayWidget->updateGettingUpdatesProgress(number, total);
}

void ClientTrayIcon::stopSync(TrayState state)
{
    // Changes still waiting for the timer reach the panel before it is told that the run is over.
    flushPanelUpdates();
    setState(state);
    m_trayWidget->setRefreshRunning(false);
}

// ---- lists, coalesced

void ClientTrayIcon::schedulePanelUpdate()
{
    // The running timer will deliver this change too. It is not restarted, since a steady stream
    // of changes would then put off the update for ever.
    if (m_panelUpdateTimer.isActive())
        return;
    // The first change after a quiet spell shows at once; later ones wait for the next slot.
    if (!m_lastPanelUpdate.isValid() || m_lastPanelUpdate.elapsed() >= panelUpdateIntervalMs) {
        flushPanelUpdates();
        return;
    }
    // Waits only for the rest of the interval: if it were 200 ms and 150 had passed, the timer
    // would run for 50.
    m_panelUpdateTimer.start(int(panelUpdateIntervalMs - m_lastPanelUpdate.elapsed()));
}

void ClientTrayIcon::flushPanelUpdates()
{
    // A direct call comes ahead of the timer, which would otherwise fire again for changes already
    // delivered.
    m_panelUpdateTimer.stop();
    // An empty flush leaves m_lastPanelUpdate alone, so it does not delay the next real change.
    if (!m_pendingTransfers && m_pendingHistory.empty())
        return;
    // Transfers first: a history event that arrived meanwhile moves its row on to the recent list.
    if (m_pendingTransfers) {
        m_trayWidget->addTransferingItems(*m_pendingTransfers);
        m_pendingTransfers.reset();
    }
    if (!m_pendingHistory.empty()) {
        std::vector<Corvane::HistoryEvent> events;
        // The events are taken out before the panel is called, so one added meanwhile starts a new
        // list and does not disturb this one.
        events.swap(m_pendingHistory);
        const size_t kept = size_t(TrayWidget::maxKeptRows);
        if (events.size() > kept) {
            // The panel turns only the newest events into rows; older ones still take their rows
            // out of the transfer list, as they would have one by one.
            std::vector<Corvane::HistoryEvent> moving;
            // With 130 events and a limit of 100, the indexes 0 to 29 are the older ones. Those
            // with a row in the transfer list are delivered first, which keeps the order of time;
            // then all 30 are erased and the newest 100 remain.
            for (size_t i = 0; i + kept < events.size(); ++i)
                if (m_trayWidget->transferRow(events[i].getGuid()))
                    moving.push_back(events[i]);
            if (!moving.empty())
                m_trayWidget->addHistoryEntries(moving);
            events.erase(events.begin(), events.end() - kept);
        }
        m_trayWidget->addHistoryEntries(events);
    }
    ++m_panelUpdates;
    // Counted from the end of the update, so that a slow panel still gets a full interval of rest.
    m_lastPanelUpdate.start();
}

void ClientTrayIcon::addHistoryEntry(const Corvane::HistoryEvent &event)
{
    m_pendingHistory.push_back(event);
    schedulePanelUpdate();
}

void ClientTrayIcon::addHistoryEntries(const std::vector<Corvane::HistoryEvent> &events)
{
    // Events already queued are older than this batch and must reach the panel before it. The
    // batch itself does not wait for a slot.
    flushPanelUpdates();
    m_trayWidget->addHistoryEntries(events);
}

void ClientTrayIcon::clearHistory()
{
    // Flushed first, or the queued events would come back into the history just after it was
    // cleared.
    flushPanelUpdates();
    m_trayWidget->clearHistory();
}

void ClientTrayIcon::removeHistoryEntry(const Corvane::HistoryEvent &event)
{
    // The event may still be in the queue. Without the flush it would be added after its own
    // removal.
    flushPanelUpdates();
    m_trayWidget->removeHistoryEntry(event);
}

void ClientTrayIcon::setToolsOptionProvider(std::unique_ptr<ToolsOptionsProvider> provider)
{
    m_trayWidget->setToolsOptionProvider(std::move(provider));
}

void ClientTrayIcon::addTransferingItems(const TransferingItems &items)
{
    // Replaces the waiting list instead of adding to it, so only the last list given within a slot
    // is shown.
    m_pendingTransfers = items;
    schedulePanelUpdate();
}

void ClientTrayIcon::setNotSyncedItems(const std::vector<NotSyncedItem> &items)
{
    m_trayWidget->setNotSyncedItems(items);
}

void ClientTrayIcon::clearTransferingItems()
{
    // Without this, a list still waiting would fill the panel again after the clearing.
    flushPanelUpdates();
    m_trayWidget->clearTransferingItems();
}

// ---- user requests

void ClientTrayIcon::onMessageClicked()
{
    // Qt's own X11 tray takes a press on the icon while a balloon shows for a click on the
    // balloon too, and tells it just before the icon's activation: the folder opens only when no
    // activation came with it.
    m_balloonClickPending = true;
    // A zero timer runs once control is back in the event loop, after an activation that directly
    // follows has cleared the flag.
    QTimer::singleShot(0, this, [this] {
        // Reads and clears the flag in one step, so two clicks queued together open only one
        // thing.
        if (!std::exchange(m_balloonClickPending, false))
            return;
        if (m_balloonOpensNotSynced)
            m_trayWidget->showNotSyncedItems();
        else
            openDrive();
    });
}

void ClientTrayIcon::onActivated(QSystemTrayIcon::ActivationReason)
{
    // Tells the waiting balloon click that it was really a press on the icon.
    m_balloonClickPending = false;
    if (m_trayWidget->isVisible()) {
        m_trayWidget->hide();
        return;
    }
    emit updateQuotaRequest();
    // The waiting rows are put in before the panel is placed and shown, so it opens with the
    // current lists.
    flushPanelUpdates();
    emit m_trayWidget->updateHistoryLastModLabel();
    m_trayWidget->showAt(QCursor::pos(), geometry());
    m_trayWidget->raise();
    m_trayWidget->activateWindow();
}

void ClientTrayIcon::openDrive()
{
    const std::string path = m_config.getRootFolderPath();
    // Without a configured root folder there is nothing to open; the request ends with a warning
    // in the log.
    if (path.empty()) {
        LOG(WARNING) << "Root folder path is empty";
        return;
    }
    LOG(INFO) << "Opening root folder path " << Obfuscator::filePath(path);
    openFolderOnDesktop(QString::fromStdString(path), m_brand);
}

void ClientTrayIcon::goToWebsite()
{
    const QString url = m_brand->getWebSiteUrl();
    LOG(INFO) << "Opening website " << url.toStdString();
    // TolerantMode is also QUrl's default, so this address is parsed in the same way as the one in
    // showContacts().
    QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

void ClientTrayIcon::showContacts()
{
    QString url = m_brand->getContactsPageUrl();
    // An address without the placeholder is opened unchanged.
    url.replace("{SERVER_URL}", QString::fromStdString(m_config.getSyncURL()));
    LOG(INFO) << "Opening contacts: " << url.toStdString();
    QDesktopServices::openUrl(QUrl(url));
}
