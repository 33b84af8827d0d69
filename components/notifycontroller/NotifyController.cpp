/*
 * Turns the engine's messages into what the tray shows: state, status line, tool tip, progress,
 * history, balloons and the list of items not synced. A refresh begins in processSyncStatus(),
 * which empties the collections; item, history and exclusion messages then fill them, and
 * endSync() settles them against what the tray already shows. What was told in this refresh
 * (m_toldLeftOut, m_notSynced) is kept apart from what is shown (m_excludedShown, m_historyShown).
 * The shown exclusions are also saved to disk, so that a restart does not announce them again.
 */
#include "components/notifycontroller/NotifyController.h"

#include "app/common/BrandingInterface.h"
#include "common/client/ClientConfig.h"
#include "common/event/ItemsLeftOutFile.h"
#include "common/event/NotificationCodes.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "components/notifycontroller/ExcludedReasons.h"
#include "components/notifycontroller/SourceChangesEvent.h"
#include "components/notifycontroller/SourceItemExcludedEvent.h"
#include "components/notifycontroller/SourceItemStatus.h"
#include "components/notifycontroller/SourceStatus.h"
#include "components/notifycontroller/SyncStatus.h"
#include "components/notifycontroller/TransportStatus.h"
#include "components/utils/DateTimeFormatter.h"
#include "components/utils/LocalizableStrings.h"
#include "components/utils/NetworkAvailability.h"
#include "core/historyStore/HistoryStore.h"

#include <easylogging++.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <utility>

using Corvane::HistoryEvent;
using Corvane::SyncStatusEvent;
using State = TrayNotifyableInterface::TrayState;

namespace {

// scale() indexes this list with 0 to 4, so its loop bound and the number of units belong
// together.
const QStringList sizeUnits{"B", "KB", "MB", "GB", "TB"};
const QString historyFileName = QStringLiteral("history.ini");
const QString contactsSourceName = QStringLiteral("addressbook");

// Inside the class's own members a bare tr() would be the class's, whose context the
// translations do not have: every text of the tray is translated in the context "QObject".
QString translated(const char *text)
{
    return QObject::tr(text);
}

QString baseName(const std::string &path)
{
    return QString::fromStdString(Corvane::FileSystem::baseName(path));
}

std::string statusText(SyncStatusEvent::Status status)
{
    return SyncStatusEvent::statusCodeToString(status);
}

// Rounded to the nearest, halves away from zero.
uint32_t share(double part, double whole)
{
    if (whole == 0)
        return 0;
    // 1 of 8 is 12.5 and gives 13. The result is not capped: 3 of 2 gives 150.
    return static_cast<uint32_t>(static_cast<int64_t>(std::round(part * 100.0 / whole)));
}

// Divides by 1024 while at least one whole larger unit remains. 1536 becomes 1.5 with KB; 1023
// stays as it is with B. Beyond TB the number just grows.
void scale(double value, QString &number, QString &unit)
{
    int index = 0;
    while (index < 4 && qint64(value / 1024) != 0) {
        value /= 1024;
        ++index;
    }
    number = QString::number(value, 'f', 1);
    // The one fixed decimal guarantees a dot, which keeps the zeros of whole numbers: 100.0
    // becomes "100." and then "100". The zeros must go before the dot, as the second pattern finds
    // a dot only at the end.
    number.remove(QRegularExpression("0+$"));
    number.remove(QRegularExpression("\\.$"));
    unit = sizeUnits.at(index);
}

} // namespace

// Names for the log. An operation without a case, such as FileConflict, gives "Undefined".
std::string historyOperationToString(HistoryEvent::Operation operation)
{
    switch (operation) {
    case HistoryEvent::LocalAdd: return "LocalAdd";
    case HistoryEvent::RemoteAdd: return "RemoteAdd";
    case HistoryEvent::LocalUpdate: return "LocalUpdate";
    case HistoryEvent::RemoteUpdate: return "RemoteUpdate";
    case HistoryEvent::LocalDelete: return "LocalDelete";
    case HistoryEvent::RemoteDelete: return "RemoteDelete";
    case HistoryEvent::Excluded: return "Excluded";
    case HistoryEvent::Validated: return "Validated";
    case HistoryEvent::TwinMerged: return "Twin Merged";
    default: return "Undefined";
    }
}

namespace NotifyControllerUtils {

// The tray and the configuration are used without a check and must not be null; a null brand is
// allowed and gives an empty application name.
std::unique_ptr<NotifyController> getNotifyController(TrayNotifyableInterface *tray, const BrandingInterface *brand,
                                                      ClientConfig *config, QObject *parent)
{
    return std::make_unique<NotifyController>(tray, brand, config, std::make_unique<DateTimeFormatter>(), parent);
}

// Builds the quota line from the used space and the limit. A quota of -1 means not known yet,
// unless the space is unlimited, and gives the evaluating text. With 1536 used of 10240 the
// placeholders become 1.5 KB and 10 KB; for unlimited space only the used part is filled in.
QString formatQuotaString(uint64_t used, int64_t quota, bool unlimited)
{
    QString result = translated(LocalizableStrings::QUOTA_EVALUATING);
    if (quota == -1 && !unlimited)
        return result;
    QString usedNumber, usedUnit;
    scale(double(used), usedNumber, usedUnit);
    if (unlimited)
        return translated(LocalizableStrings::QUOTA_UNLIMITED)
            .replace("{used}", usedNumber)
            .replace("{usedUnit}", usedUnit);
    QString quotaNumber, quotaUnit;
    scale(double(quota), quotaNumber, quotaUnit);
    return translated(LocalizableStrings::QUOTA_LIMITED)
        .replace("{used}", usedNumber)
        .replace("{usedUnit}", usedUnit)
        .replace("{quota}", quotaNumber)
        .replace("{quotaUnit}", quotaUnit);
}

} // namespace NotifyControllerUtils

NotifyController::NotifyController(TrayNotifyableInterface *tray, const BrandingInterface *brand, ClientConfig *config,
                                   std::unique_ptr<DateTimeFormatterInterface> dateTimeFormatter, QObject *parent)
    : QObject(parent)
    , m_tray(tray)
    , m_brand(brand)
    , m_config(config)
    , m_dateTimeFormatter(std::move(dateTimeFormatter))
{
    // A shared item is passed on at once to updateSyngTagForItem, so the code that emits
    // itemShared need not do both.
    connect(this, &NotifyController::itemShared, this, &NotifyController::updateSyngTagForItem);
}

NotifyController::~NotifyController() = default;

QString NotifyController::appName() const
{
    return m_brand ? m_brand->getAppName() : QString();
}

// ---- building blocks

QString NotifyController::fullToolTip(const QString &text) const
{
    return text.isEmpty() ? appName() : appName() + "\n" + text;
}

QString NotifyController::lastUpdateText()
{
    return m_dateTimeFormatter->getLastUpdateTime(getLastUpdateDateTime());
}

void NotifyController::updateStatusAndToolTipText(const QString &status, const QString &toolTip)
{
    m_tray->setSyncStatusText(status);
    m_tray->setToolTipText(fullToolTip(toolTip));
}

QDateTime NotifyController::getLastUpdateDateTime()
{
    // From disk, where the engine saved it, without reloading the whole configuration: a full
    // re-read would drop what the tray holds only in memory (quota figures, a forced first sync).
    const int64_t seconds = m_config->readLastSyncTime();
    // Both values count as no time known; the formatter then gets an invalid date.
    if (seconds == 0 || seconds == std::numeric_limits<int64_t>::max())
        return QDateTime();
    return QDateTime::fromSecsSinceEpoch(seconds);
}

void NotifyController::updateReconcileStatus(int64_t items, int64_t size)
{
    m_tray->updateReconcileProgress(items, size);
}

void NotifyController::updateGettingUpdatesStatus(int64_t items, int64_t size)
{
    m_tray->updateGettingUpdatesProgress(items, size);
}

// Remembered until a running refresh ends or the user logs out. It lets tellFailure() repeat a
// failure that was already told.
void NotifyController::refreshAskedByUser()
{
    m_userAsked = true;
}

// Resets what is told only once per user and loads the saved list of items left out. The
// configuration must already know the cache folder, as the file's path comes from it.
void NotifyController::setupUser()
{
    m_showQuotaWarning = true;
    m_showGracePeriodPopup = true;
    m_failureTold.clear();
    loadItemsLeftOut();
}

void NotifyController::stopUser() {}

// ---- refresh statuses

void NotifyController::syncStatusChanged(const QJsonObject &body)
{
    processSyncStatus(static_cast<SyncStatusEvent::Status>(SyncStatus(body).getStatus()));
}

// Empties only what one refresh collects. The lists already shown stay until settleNotSynced() has
// something to replace them with. From this point m_refreshRunning lets noteNotSynced() collect.
void NotifyController::clearRefreshCollections()
{
    m_toldLeftOut.clear();
    m_toldSetEnd.reset();
    m_folderErrors.clear();
    m_newItems.clear();
    m_conflicts.clear();
    m_notSynced.clear();
    m_refreshRunning = true;
    m_refreshSucceeded = false;
}

// The brand decides how loud a general error is: a balloon with the warning icon, or only the
// status line. logSuppression affects nothing but the log.
void NotifyController::genericErrorHandling(SyncStatusEvent::Status status, bool logSuppression)
{
    if (m_brand && m_brand->isGenericErrorShown()) {
        endSyncWithError(State::Warning, translated(LocalizableStrings::ERROR_GENERIC), TrayMessageType::Error);
        return;
    }
    if (logSuppression)
        LOG(ERROR) << "Suppressing error notifications for status: " << statusText(status);
    // No balloon and no warning icon, but the status line does not claim an update that failed.
    endSyncShowText(State::Online, translated(LocalizableStrings::ERROR_GENERIC));
}

// Maps an engine status to the tray. The start statuses prepare a refresh and the others mostly
// end one. A case that breaks goes on to the balloons about folders and new items at the bottom; a
// case that returns leaves them out.
void NotifyController::processSyncStatus(SyncStatusEvent::Status status)
{
    LOG(INFO) << "Notify sync status: " << statusText(status);
    switch (status) {
    case SyncStatusEvent::Start:
        // Comes first, so that nothing from the refresh before is counted in this one.
        clearRefreshCollections();
        m_tray->startSync();
        updateStatusAndToolTipText(translated(LocalizableStrings::RECEIVING_UPDATES),
                                   translated(LocalizableStrings::RECEIVING_UPDATES));
        return;
    case SyncStatusEvent::FirstRefreshStart:
        clearRefreshCollections();
        m_tray->startFirstSync();
        updateStatusAndToolTipText(QString(), translated(LocalizableStrings::INDEXING_PREPARING));
        return;
    case SyncStatusEvent::PropagateChangeStart:
        m_tray->startPropagate();
        return;
    case SyncStatusEvent::Canceling:
        updateStatusAndToolTipText(QString(), translated(LocalizableStrings::CANCELING));
        return;
    case SyncStatusEvent::Success:
    case SyncStatusEvent::FirstRefreshSuccess:
        // After a success the same failure is news again and gets its balloon.
        m_failureTold.clear();
        // Must be set before the refresh is ended, because settleNotSynced() reads it to tell an
        // empty set from a refresh that failed early.
        m_refreshSucceeded = true;
        // leavesItemsOut() is evaluated before the call and has to be: ending the refresh empties
        // m_toldLeftOut.
        endSyncShowLastUpate(leavesItemsOut() ? State::Warning : State::Online);
        if (status == SyncStatusEvent::FirstRefreshSuccess) {
            m_tray->firstSyncCompleted();
            emit firstSyncEnded();
            // Leaves before the balloons at the bottom: the files of a first refresh are not
            // announced as new.
            return;
        }
        break;
    case SyncStatusEvent::GenericError:
        genericErrorHandling(status, true);
        break;
    case SyncStatusEvent::PaymentRequired:
    case SyncStatusEvent::Forbidden:
    case SyncStatusEvent::InternalServerError:
        LOG(WARNING) << "Unhandled sync status: " << statusText(status);
        genericErrorHandling(status, false);
        break;
    case SyncStatusEvent::ServerQuotaExceeded:
        endSyncWithError(State::Warning, translated(LocalizableStrings::ERROR_SERVER_QUOTA_NOADMIN),
                         TrayMessageType::ServerLimit);
        break;
    case SyncStatusEvent::ClientQuotaExceeded:
        endSyncWithError(State::Warning, translated(LocalizableStrings::ERROR_CLIENT_QUOTA),
                         TrayMessageType::LocalStorage);
        break;
    case SyncStatusEvent::InvalidCredential:
        endSyncWithError(State::Warning, translated(LocalizableStrings::ERROR_AUTH), TrayMessageType::Authentication);
        return;
    case SyncStatusEvent::NetworkError:
        endSyncShowText(State::Offline, offlineText());
        break;
    case SyncStatusEvent::Cancelled:
        // A cancelled refresh also lets the next failure speak, even the same one as before.
        m_failureTold.clear();
        endSyncShowText(State::Online, translated(LocalizableStrings::CANCELED));
        break;
    case SyncStatusEvent::RootFolderUnavailable:
    case SyncStatusEvent::TermsAndConditionsNotAccepted:
    case SyncStatusEvent::RootFolderCacheError:
        endSyncShowLastUpate(State::Online);
        return;
    case SyncStatusEvent::GracePeriod:
        setGracePeriod();
        return;
    case SyncStatusEvent::FatalError:
        endSyncWithError(State::Warning, translated(LocalizableStrings::ERROR_FATAL), TrayMessageType::Error);
        return;
    // Handled like an unknown status; the balloon about the proxy comes from setProxyAuthError().
    case SyncStatusEvent::ProxyAuthError:
    default:
        LOG(WARNING) << "Invalid sync status: " << statusText(status);
        genericErrorHandling(status, true);
        break;
    }
    // Also reached after some failures: files that came in before the failure are still announced.
    showEndSyncNotifications(m_newItems);
}

// The common end of a refresh, also called when none is running. A null text stands for the last
// update time. Transfers are cleared in the collection and in the tray, as neither clears the
// other. syncEnded is emitted last, when the tray already shows the end.
void NotifyController::endSync(State state, const QString &text)
{
    m_tray->stopSync(state);
    m_transferingItems.clear();
    m_tray->clearTransferingItems();
    // "Last Update" stands only after a refresh that succeeded; any other end says what happened.
    const QString status = text.isNull() ? lastUpdateText() : text;
    m_tray->setSyncStatusText(status);
    m_tray->setToolTipText(fullToolTip(status));
    // The exchange makes the settling happen once per refresh: a second end, such as a missing
    // drive reported afterwards, finds false and leaves the lists alone.
    if (std::exchange(m_refreshRunning, false)) {
        m_userAsked = false;
        settleNotSynced();
    }
    // Many items left out cost a refresh nothing while the list stays as it is.
    if (std::exchange(m_notSyncedChanged, false)) {
        const std::vector<NotSyncedItem> notSynced = notSyncedItems();
        LOG(INFO) << "Items in the list of items not synced: " << notSynced.size();
        m_tray->setNotSyncedItems(notSynced);
    }
    emit syncEnded();
}

void NotifyController::endSyncShowLastUpate(State state)
{
    endSync(state, QString());
}

void NotifyController::endSyncShowText(State state, const QString &text)
{
    // An empty text still stands for itself, not for the last-update text.
    endSync(state, text.isNull() ? QString("") : text);
}

void NotifyController::endSyncWithError(State state, const QString &text, TrayMessageType type)
{
    // Read before the refresh is ended, because endSync() resets both flags.
    const bool askedByUser = m_userAsked && m_refreshRunning;
    endSyncShowText(state, text);
    tellFailure(text, type, askedByUser);
}

void NotifyController::tellFailure(const QString &text, TrayMessageType type, bool askedByUser)
{
    // A failure that lasts ends every automatic retry the same way: a balloon each time would
    // nag for as long as it lasts. The icon and the status line keep saying it meanwhile. A user
    // who asked for the refresh hears how it ended.
    const QString failure = QString::number(int(type)) + ' ' + text;
    if (failure == m_failureTold && !askedByUser) {
        LOG(INFO) << "Failure already told, no balloon";
        return;
    }
    m_failureTold = failure;
    m_tray->showStatusMessage(text, type);
}

// ---- state setters

void NotifyController::setOnline()
{
    LOG(INFO) << "Notify controller set to online state";
    m_tray->setState(State::Online);
    const QString lastUpdate = lastUpdateText();
    updateStatusAndToolTipText(lastUpdate, lastUpdate);
}

// Tells a network that is down from a server that does not answer on a working network; the sync
// URL says which server is meant.
QString NotifyController::offlineText() const
{
    const bool networkUp = NetworkAvailability::isNetworkUp(QString::fromStdString(m_config->getSyncURL()));
    return translated(networkUp ? LocalizableStrings::OFFLINE_SERVER_UNREACHABLE : LocalizableStrings::OFFLINE);
}

void NotifyController::setOffline()
{
    LOG(INFO) << "Notify offline state";
    // Also when the state stays: a check the user asked for has ended, and the network's state
    // may have changed.
    m_tray->stopSync(State::Offline);
    const QString text = offlineText();
    updateStatusAndToolTipText(text, text);
}

void NotifyController::setOfflineSyncDisabled()
{
    LOG(INFO) << "Notify offline with sync disabled";
    m_tray->setState(State::OfflineSyncDisabled);
    const QString text = translated(LocalizableStrings::SYNC_DISABLED);
    updateStatusAndToolTipText(text, text);
}

void NotifyController::setOnlineSyncDisabled()
{
    LOG(INFO) << "Notify online with sync disabled";
    m_tray->setState(State::OnlineSyncDisabled);
    const QString text = translated(LocalizableStrings::SYNC_DISABLED);
    updateStatusAndToolTipText(text, text);
}

// Changes only the tool tip and shows a balloon; the tray's state and the status line stay as they
// are.
void NotifyController::setProxyAuthError()
{
    LOG(INFO) << "Notifiy proxy error";
    const QString text = translated(LocalizableStrings::OFFLINE_PROXY_AUTH_ERROR);
    m_tray->setToolTipText(fullToolTip(text));
    m_tray->showStatusMessage(text, TrayMessageType::ProxyAuthentication);
}

// Drops what belongs to the user, both in memory and in the tray.
void NotifyController::loggedOut()
{
    LOG(INFO) << "Notify logged out";
    m_failureTold.clear();
    m_tray->setState(State::Logout);
    updateStatusAndToolTipText(QString(), QString());
    m_notSynced.clear();
    m_toldLeftOut.clear();
    m_toldSetEnd.reset();
    m_excludedShown.clear();
    m_shownDigest.clear();
    // Another login starts with a list of its own.
    if (!m_leftOutFile.empty())
        QFile::remove(QString::fromStdString(m_leftOutFile));
    m_leftOutFile.clear();
    m_historyShown.clear();
    m_userAsked = false;
    m_tray->setNotSyncedItems({});
}

// Goes through the normal end of a refresh, so a running one is settled and its transfers are
// cleared. If the drive stays away, the balloon is not repeated on its own.
void NotifyController::setDriveUnavailable()
{
    LOG(INFO) << "Notify drive unavailable";
    endSyncWithError(State::DriveUnavailable,
                     translated(LocalizableStrings::ERROR_ROOT_FOLDER_UNAVAILABLE).replace("{APPNAME}", appName()),
                     TrayMessageType::Error);
}

void NotifyController::setGracePeriod()
{
    LOG(INFO) << "Notify grace period";
    endSyncShowText(State::GracePeriod, translated(LocalizableStrings::GRACE_PERIOD_TRAY_MESSAGE));
    // The pop-up appears once per setupUser(), while the state and the status text are set on each
    // call.
    if (m_showGracePeriodPopup) {
        m_showGracePeriodPopup = false;
        m_tray->showStatusMessage(translated(LocalizableStrings::GRACE_PERIOD_ERROR_POPUP), TrayMessageType::Error);
    }
}

// ---- progress

void NotifyController::updateStatusAndToolTipWithCurrentState(bool upload)
{
    const QString text = translated(upload ? LocalizableStrings::UPLOADING : LocalizableStrings::DOWNLOADING);
    updateStatusAndToolTipText(text, text);
}

// Once no transfer is left the text is empty and the tool tip falls back to the application name.
// The status line is not touched.
void NotifyController::updateToolTipWithCurrentState(bool upload)
{
    QString text;
    if (!m_transferingItems.getItems().isEmpty())
        text = translated(upload ? LocalizableStrings::UPLOADING : LocalizableStrings::DOWNLOADING);
    m_tray->setToolTipText(fullToolTip(text));
}

// Shows the phases before the transfers. Only the contacts source has a status text for its start;
// for the file system the start is merely logged. The two progress statuses change the tool tip
// and pass their counts to the tray. Other statuses are ignored.
void NotifyController::syncSourceStatusChanged(const QJsonObject &body)
{
    const SourceStatus status(body);
    switch (status.getStatus()) {
    case Corvane::SourceStarted:
        if (status.getSource() == contactsSourceName) {
            LOG(INFO) << "Notify contact refresh start";
            const QString text = translated(LocalizableStrings::UPDATING_CONTACTS);
            updateStatusAndToolTipText(text, text);
        } else {
            LOG(INFO) << "Notify filesystem refresh start";
        }
        break;
    case Corvane::ReconcileProgress:
        LOG(INFO) << "Notify reconcile: " << status.getTotalItems() << "/" << status.getTotalSize();
        m_tray->setToolTipText(fullToolTip(translated(LocalizableStrings::INDEXING)));
        updateReconcileStatus(status.getTotalItems(), status.getTotalSize());
        break;
    case Corvane::GettingUpdatesProgress:
        LOG(INFO) << "Notify getting updates: " << status.getTotalItems() << "/" << status.getTotalSize();
        m_tray->setToolTipText(fullToolTip(translated(LocalizableStrings::INDEXING_PREPARING)));
        updateGettingUpdatesStatus(status.getTotalItems(), status.getTotalSize());
        break;
    default:
        break;
    }
}

void NotifyController::sourceChangesReceived(const QJsonObject &body)
{
    emit sourceSyncStarted(SourceChangesEvent(body).getChanges());
}

// Keeps the set of running transfers, keyed by item id, and gives the tray the whole set after
// each change. A start sets both the status line and the tool tip, an end only the tool tip. An
// unknown activity changes nothing.
void NotifyController::sourceItemStatusChanged(const QJsonObject &body)
{
    const SourceItemStatus status(body);
    const int activity = status.getActivityType();
    const std::string logName = Obfuscator::filePath(status.getItemName().toStdString());
    switch (activity) {
    case SourceItemStatus::Uploading:
    case SourceItemStatus::Downloading: {
        const bool upload = activity == SourceItemStatus::Uploading;
        emit itemTransferStarted(status.getItemID());
        m_transferingItems.addItem(status.getItemID(), status.getItemName());
        m_tray->addTransferingItems(m_transferingItems);
        updateStatusAndToolTipWithCurrentState(upload);
        LOG(INFO) << (upload ? "Notify uploading item: " : "Notify downloading item: ") << logName;
        break;
    }
    case SourceItemStatus::Uploaded:
    case SourceItemStatus::Downloaded: {
        const bool upload = activity == SourceItemStatus::Uploaded;
        // Removed before the tool tip is set, because that looks at whether a transfer is left.
        m_transferingItems.removeItem(status.getItemID());
        m_tray->addTransferingItems(m_transferingItems);
        updateToolTipWithCurrentState(upload);
        LOG(INFO) << (upload ? "Notify uploaded item: " : "Notify downloaded item: ") << logName;
        break;
    }
    default:
        break;
    }
}

// Feeds the sizes behind the progress of a transfer: a "begin" message carries the item's total
// size, the "sent" and "received" messages what has been moved. The item is found by its id.
void NotifyController::transportStatusChanged(const QJsonObject &body)
{
    const TransportStatus status(body);
    bool upload = true;
    switch (status.getActivityType()) {
    case TransportStatus::SendDataBegin:
        m_transferingItems.setItemTotalSize(status.getItemID(), status.getSize());
        break;
    case TransportStatus::DataSent:
        m_transferingItems.setItemTransferedSize(status.getItemID(), status.getSize());
        break;
    case TransportStatus::ReceiveDataBegin:
        m_transferingItems.setItemTotalSize(status.getItemID(), status.getSize());
        upload = false;
        break;
    case TransportStatus::DataReceived:
        m_transferingItems.setItemTransferedSize(status.getItemID(), status.getSize());
        upload = false;
        break;
    default:
        LOG(WARNING) << "Invalid Transport Activity Type: "
                     << QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
        // An unknown type returns before the tray is touched, as there is no direction to show.
        return;
    }
    m_tray->addTransferingItems(m_transferingItems);
    updateToolTipWithCurrentState(upload);
}

// ---- history

void NotifyController::setupHistoryStore()
{
    const std::string root = m_config->getRootFolderPath();
    LOG(INFO) << "Loading history store with root folder " << Obfuscator::filePath(root);
    // The old store is destroyed before the new one is built. Assigning alone would construct the
    // new one first, with two stores alive at once, possibly on the same file.
    m_historyStore.reset();
    m_historyStore = std::make_unique<Corvane::HistoryStore>(
        historyFileName, QString::fromStdString(m_config->getCacheFolder()), QString::fromStdString(root));
    m_tray->addHistoryEntries(m_historyStore->getEntries());
}

void NotifyController::closeHistoryStore()
{
    LOG(INFO) << "Closing history store";
    m_historyStore.reset();
    m_tray->clearHistory();
}

void NotifyController::historyEventReceivedMessage(const QString &message)
{
    historyEventReceived(HistoryEvent(message.toStdString()));
}

// Keeps the store and the tray in step. The store must exist, which historyEventReceived() checks
// before it gets this far; the same holds for the removal.
void NotifyController::addHistoryEvent(const HistoryEvent &event)
{
    m_historyStore->addEntry(event);
    m_tray->addHistoryEntry(event);
}

void NotifyController::removeHistoryEvent(const HistoryEvent &event)
{
    m_historyStore->removeEntry(event);
    m_tray->removeHistoryEntry(event);
}

// Sorts one engine event into the history, the balloons and the lists for the end of the refresh.
// The order of the tests matters: conflicts, missing files and failures return early with a
// balloon of their own, and only what remains is added to or removed from the history.
void NotifyController::historyEventReceived(const HistoryEvent &event)
{
    if (!m_historyStore) {
        LOG(ERROR) << "History store not set";
        return;
    }
    // Emitted before the sorting, so the end of a transfer is told for folders and failures too.
    emit itemTransferEnded(event);
    // Comes before the returns below; otherwise the failures, which leave early, would never be
    // listed.
    noteNotSynced(event);
    const HistoryEvent::Operation operation = event.getOperation();
    const HistoryEvent::Result result = event.getResult();
    if (operation == HistoryEvent::TwinMerged)
        return;
    // Folders never enter the history. Two limits are remembered and told at the end of the
    // refresh, so many affected folders make one balloon per limit.
    if (event.isFolder()) {
        if (result == HistoryEvent::FolderMaxCountReached || result == HistoryEvent::FolderMaxNestingDepthReached)
            m_folderErrors.push_back(event);
        return;
    }
    const std::string path = event.getPath();
    if (operation == HistoryEvent::FileConflict) {
        // Remembered so that a later LocalAdd of the same path is not announced as a new file.
        m_conflicts.push_back(path);
        showItemConflictNotification(Corvane::FileSystem::baseName(path),
                                     event.getCopyPath().empty() ? std::string()
                                                                 : Corvane::FileSystem::baseName(event.getCopyPath()));
        return;
    }
    if (result == HistoryEvent::NotOnServer) {
        showMissingBinaryNotification(Corvane::FileSystem::baseName(path));
        return;
    }
    if (result == HistoryEvent::Failed) {
        showInvalidContentNotification(Corvane::FileSystem::baseName(path));
        // A file that fails its validation may already be in the history from an earlier event, so
        // its entry is taken out.
        if (operation == HistoryEvent::Validated)
            removeHistoryEvent(event);
        return;
    }
    LOG(INFO) << "Notify history event: operation: " << historyOperationToString(operation)
              << ", path: " << Obfuscator::filePath(path);
    const bool addingOperation = operation == HistoryEvent::LocalAdd || operation == HistoryEvent::RemoteAdd
        || operation == HistoryEvent::LocalUpdate || operation == HistoryEvent::RemoteUpdate
        || operation == HistoryEvent::Validated;
    if (result == HistoryEvent::Copyrighted || (result == HistoryEvent::Succeeded && addingOperation)) {
        addHistoryEvent(event);
        // Only LocalAdd counts as new for the balloon: updates, uploads and validations do not.
        if (operation == HistoryEvent::LocalAdd
            && std::find(m_conflicts.begin(), m_conflicts.end(), path) == m_conflicts.end())
            m_newItems.push_back(Corvane::FileSystem::baseName(path));
    } else if (result == HistoryEvent::Infected || result == HistoryEvent::Illicit) {
        showVirusContentNotification(Corvane::FileSystem::baseName(path));
        addHistoryEvent(event);
    } else if (result == HistoryEvent::Scanning || result == HistoryEvent::NotValidated) {
        addHistoryEvent(event);
    } else {
        // What remains takes the entry away, for example a LocalDelete that succeeded or an add
        // that ended in OtherFailure.
        removeHistoryEvent(event);
    }
}

// ---- exclusions and balloons

void NotifyController::noteNotSynced(const HistoryEvent &event)
{
    // Outside a refresh there is no end that would settle the entry, so nothing is collected.
    if (!m_refreshRunning)
        return;
    const HistoryEvent::Operation operation = event.getOperation();
    // The engine tells every item it leaves out in its set, with the reason: listed from the
    // history as well, such an item would take two rows.
    if (operation == HistoryEvent::Excluded)
        return;
    const char *reason = nullptr;
    // A folder gets no reason, so it is never added; its success can still remove an entry.
    if (!event.isFolder()) {
        switch (event.getResult()) {
        case HistoryEvent::Failed: reason = LocalizableStrings::NOT_SYNCED_INVALID_CONTENT; break;
        case HistoryEvent::NotOnServer: reason = LocalizableStrings::NOT_SYNCED_MISSING_BINARY; break;
        case HistoryEvent::Infected:
        case HistoryEvent::Illicit: reason = LocalizableStrings::NOT_SYNCED_VIRUS; break;
        // The direction picks the words: the Local operations failed to place a file on this
        // computer, the Remote ones to upload it.
        case HistoryEvent::OtherFailure:
            if (operation == HistoryEvent::LocalAdd || operation == HistoryEvent::LocalUpdate)
                reason = LocalizableStrings::NOT_SYNCED_NOT_PLACED;
            else if (operation == HistoryEvent::RemoteAdd || operation == HistoryEvent::RemoteUpdate)
                reason = LocalizableStrings::NOT_SYNCED_NOT_UPLOADED;
            else
                reason = LocalizableStrings::NOT_SYNCED_FAILED;
            break;
        default: break;
        }
    }
    // The id is preferred to the path because it survives a rename. It can also match the engine's
    // own id for the item, so that notSyncedItems() makes one row of the two.
    const std::string key = event.getGuid().empty() ? event.getPath() : event.getGuid();
    if (!reason) {
        // A later success of the same item in this refresh takes it off the list.
        if (event.getResult() == HistoryEvent::Succeeded)
            m_notSynced.erase(key);
        return;
    }
    // The path under the root folder says where to look.
    QString name = QString::fromStdString(event.getPath());
    QString root = QString::fromStdString(m_config->getRootFolderPath());
    // Trailing slashes go first, so the comparison below can add exactly one. A root of "/"
    // becomes empty and the full path is kept.
    while (root.endsWith('/'))
        root.chop(1);
    // With the root "/home/Drive" the path "/home/Drive/a/b.txt" becomes "a/b.txt". The added
    // slash keeps "/home/Drive2/c.txt" from matching.
    if (!root.isEmpty() && name.startsWith(root + "/"))
        name = name.mid(root.size() + 1);
    // A later failure of the same item replaces the earlier reason.
    m_notSynced[key] = {name, translated(reason)};
}

// Merges both shown lists by item key and sorts the result by name, ignoring case. The engine's
// entries are written second, so they win where both lists hold a key.
std::vector<NotSyncedItem> NotifyController::notSyncedItems() const
{
    std::map<std::string, NotSyncedItem> items = m_historyShown;
    // The engine's report says more than a history event about the same item.
    for (const auto &[id, info] : m_excludedShown)
        items[id] = {QString::fromStdString(info.itemName), translated(excludedReasonListText(info.reason))};
    std::vector<NotSyncedItem> list;
    list.reserve(items.size());
    for (auto &entry : items)
        list.push_back(std::move(entry.second));
    std::sort(list.begin(), list.end(), [](const NotSyncedItem &a, const NotSyncedItem &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return list;
}

// Says whether the engine leaves items out, for the warning icon after a success. An "unchanged"
// end comes without the items, so the held list answers for it. Failures known only from the
// history do not count. It must be asked before settleNotSynced() moves the told items away.
bool NotifyController::leavesItemsOut() const
{
    if (m_toldSetEnd && m_toldSetEnd->unchanged)
        return !m_excludedShown.empty();
    return !m_toldLeftOut.empty();
}

// Compares what this refresh told with what the tray shows, takes over the differences and sets
// m_notSyncedChanged when the list must be handed over again. The failures from the history come
// first, then the engine's set, which is either confirmed as unchanged or replaced as a whole.
void NotifyController::settleNotSynced()
{
    // The engine tells every item that stands left out once it knows them; a refresh that failed
    // before told none, and the list it found stays, with what its history adds.
    const bool failedBeforeTelling = !m_toldSetEnd && !m_refreshSucceeded && m_toldLeftOut.empty();
    std::map<std::string, NotSyncedItem> history = m_notSynced;
    // Normally the new failures replace the old ones, so an item that no longer fails disappears.
    // After an early failure they are added to the old ones instead: two shown and one new make
    // three.
    if (failedBeforeTelling) {
        history = m_historyShown;
        for (const auto &entry : m_notSynced)
            history[entry.first] = entry.second;
    }
    const auto sameItem = [](const auto &a, const auto &b) {
        return a.first == b.first && a.second.name == b.second.name && a.second.reason == b.second.reason;
    };
    // The sizes are compared first because std::equal takes the second range to be at least as
    // long as the first. Both maps are ordered by key, so equal lists match entry by entry.
    if (history.size() != m_historyShown.size()
        || !std::equal(history.begin(), history.end(), m_historyShown.begin(), sameItem)) {
        m_historyShown = std::move(history);
        m_notSyncedChanged = true;
    }
    if (failedBeforeTelling)
        return;
    if (m_toldSetEnd && m_toldSetEnd->unchanged) {
        // The engine found the set the list holds: nothing to read and nothing new, however many.
        if (m_toldSetEnd->digest != m_shownDigest) {
            // Not the set this list holds after all: told whole next time.
            LOG(WARNING) << "settleNotSynced" << ": the items left out held differ from the engine's";
            // An empty digest matches no real one. It is saved together with the list, while the
            // list itself stays as shown.
            m_shownDigest.clear();
            saveItemsLeftOut();
        }
        return;
    }
    std::vector<Corvane::ExcludedItemInfo> newItems;
    for (const auto &[id, info] : m_toldLeftOut) {
        const auto shown = m_excludedShown.find(id);
        // New means not shown yet, or shown for another reason; a known item with its old reason
        // makes no balloon. The items are copied, so the move below does not affect them.
        if (shown == m_excludedShown.end() || shown->second.reason != info.reason)
            newItems.push_back(info);
    }
    // A set that lost a part on the way is not the engine's: told whole next time.
    const bool whole = m_toldSetEnd && m_toldSetEnd->count == int64_t(m_toldLeftOut.size());
    const std::string digest = whole ? m_toldSetEnd->digest : std::string();
    // Three tests, because one alone can miss a change: after incomplete sets both digests are
    // empty, a removal shows only in the size, and one item swapped for another leaves the size
    // equal but gives a new item.
    const bool changed = digest != m_shownDigest || m_toldLeftOut.size() != m_excludedShown.size()
                         || !newItems.empty();
    m_excludedShown = std::move(m_toldLeftOut);
    // A moved-from map is valid but its content is not specified, so it is emptied explicitly.
    m_toldLeftOut.clear();
    m_shownDigest = digest;
    if (changed) {
        m_notSyncedChanged = true;
        // Saved only after the list and the digest are both set, since the file holds the two
        // together.
        saveItemsLeftOut();
    }
    showNotSyncedBalloon(newItems);
}

// Restores the exclusions last shown, so that settleNotSynced() announces only what is new since
// then. It runs outside a refresh and gives the list to the tray itself, which is why the changed
// flag is reset.
void NotifyController::loadItemsLeftOut()
{
    m_leftOutFile = Corvane::ItemsLeftOutFile::path(m_config->getCacheFolder());
    std::vector<Corvane::ExcludedItemInfo> items;
    m_excludedShown.clear();
    // The warning is kept for a read that failed after giving some items; a failure with nothing
    // read passes without a word.
    if (!Corvane::ItemsLeftOutFile::read(m_leftOutFile, m_shownDigest, items) && !items.empty())
        LOG(WARNING) << "loadItemsLeftOut" << ": the items left out last shown do not read";
    for (Corvane::ExcludedItemInfo &info : items) {
        const std::string id = info.itemId;
        m_excludedShown.emplace(id, std::move(info));
    }
    LOG(INFO) << "Items left out last shown: " << m_excludedShown.size();
    m_notSyncedChanged = false;
    m_tray->setNotSyncedItems(notSyncedItems());
}

void NotifyController::saveItemsLeftOut() const
{
    // Before setupUser() and after a logout there is no path and nothing is written.
    if (m_leftOutFile.empty())
        return;
    std::vector<Corvane::ExcludedItemInfo> items;
    items.reserve(m_excludedShown.size());
    for (const auto &entry : m_excludedShown)
        items.push_back(entry.second);
    if (!Corvane::ItemsLeftOutFile::write(m_leftOutFile, m_shownDigest, items))
        LOG(ERROR) << "saveItemsLeftOut" << ": cannot keep the items left out shown";
}

// Announces the items newly left out: none makes no balloon, one is named with its reason, several
// are only counted.
void NotifyController::showNotSyncedBalloon(const std::vector<Corvane::ExcludedItemInfo> &newItems)
{
    if (newItems.empty())
        return;
    // Several at once make one balloon, not balloons that replace each other before they are read.
    if (newItems.size() > 1) {
        LOG(INFO) << "Notify " << newItems.size() << " new items left out";
        m_tray->showNotSyncedMessage(
            translated(LocalizableStrings::NOT_SYNCED_MANY).replace("{number}", QString::number(newItems.size())));
        return;
    }
    const Corvane::ExcludedItemInfo &info = newItems.front();
    const ExcludedReason *reason = excludedReason(info.reason);
    // An item whose reason has no row or no balloon text is still in the list; it just makes no
    // balloon.
    if (!reason || !reason->balloonText)
        return;
    // For such reasons only a modified item is worth a balloon, not one that was added.
    if (!reason->balloonWhenAdded && info.activityType != Corvane::ExcludedModify)
        return;
    showItemNotification("Notify item left out ", info.isFolder ? reason->folderBalloonText : reason->balloonText,
                         info.itemName, TrayMessageType::ItemNotSynced);
}

// Takes three kinds of message, told apart by their keys: "items" is a part of the set, "digest"
// is its end, and without either the body itself describes one item. Parts only collect; the
// tray's list changes when the refresh ends.
void NotifyController::sourceItemExcluded(const QJsonObject &body)
{
    // The set of items left out comes in parts, then its end; an engine of old tells one by one.
    if (body.contains("items")) {
        const QJsonArray items = body.value("items").toArray();
        for (const QJsonValue &item : items)
            tellItemLeftOut(item.toObject());
        LOG(INFO) << "Notify " << items.size() << " items left out";
        return;
    }
    if (body.contains("digest")) {
        // "count" is how many items the engine says it told, which settleNotSynced() compares with
        // what arrived. "unchanged" means that the set equals the one already held.
        m_toldSetEnd = SetEnd{body.value("digest").toString().toStdString(),
                              int64_t(body.value("count").toDouble()), body.value("unchanged").toBool()};
        LOG(INFO) << "Notify the end of " << m_toldSetEnd->count << " items left out"
                  << (m_toldSetEnd->unchanged ? ", as held" : "");
        return;
    }
    const SourceItemExcludedEvent excluded(body);
    // Told at once and not collected, so it never enters the list. The row for this reason is used
    // without a null check and must therefore stay in the table.
    if (excluded.excludedReason == Corvane::MovedSharedFolder) {
        LOG(INFO) << "Notify moved shared folder";
        m_tray->showStatusMessage(translated(excludedReason(Corvane::MovedSharedFolder)->balloonText),
                                  TrayMessageType::ItemNotSynced);
        return;
    }
    LOG(INFO) << "Notify item " << Obfuscator::filePath(excluded.itemName.toStdString()) << ", excluded with reason "
              << excluded.excludedReason;
    tellItemLeftOut(body);
}

// Adds one item to the set told in this refresh. The same id told twice keeps the later
// description.
void NotifyController::tellItemLeftOut(const QJsonObject &item)
{
    const SourceItemExcludedEvent excluded(item);
    Corvane::ExcludedItemInfo info;
    info.itemName = excluded.itemName.toStdString();
    // An engine that gives no id: the name stands for the item.
    info.itemId = excluded.itemID.isEmpty() ? info.itemName : excluded.itemID.toStdString();
    info.reason = static_cast<Corvane::ExcludedItemReasonType>(excluded.excludedReason);
    info.activityType = excluded.activityType;
    info.isFolder = excluded.isFolder;
    const std::string id = info.itemId;
    m_toldLeftOut[id] = std::move(info);
}

void NotifyController::showEndSyncNotifications(const std::vector<std::string> &newItems)
{
    showFoldersErrorNotification();
    showNewItemsNotification(newItems);
}

// Shows at most one balloon per limit, however many folders ran into it.
void NotifyController::showFoldersErrorNotification()
{
    const auto has = [this](HistoryEvent::Result result) {
        return std::any_of(m_folderErrors.begin(), m_folderErrors.end(),
                           [result](const HistoryEvent &event) { return event.getResult() == result; });
    };
    if (has(HistoryEvent::FolderMaxCountReached))
        m_tray->showStatusMessage(translated(LocalizableStrings::ERROR_FOLDERS_MAX_COUNT),
                                  TrayMessageType::ServerLimit);
    if (has(HistoryEvent::FolderMaxNestingDepthReached))
        m_tray->showStatusMessage(translated(LocalizableStrings::ERROR_FOLDERS_MAX_DEPTH),
                                  TrayMessageType::ServerLimit);
}

// One file is named, several are counted: three new files give the text with the number 3.
void NotifyController::showNewItemsNotification(const std::vector<std::string> &names)
{
    LOG(INFO) << "Notify " << names.size() << " new items";
    if (names.empty())
        return;
    QString text;
    if (names.size() == 1)
        text = translated(LocalizableStrings::NEW_ITEM_NOTIFICATION)
                   .replace("{itemName}", QString::fromStdString(names.front()));
    else
        text = translated(LocalizableStrings::NEW_ITEMS_NOTIFICATION)
                   .replace("{number}", QString::number(names.size()));
    m_tray->showStatusMessage(text.replace("{APPNAME}", appName()), TrayMessageType::Information);
}

void NotifyController::showItemNotification(const char *logPrefix, const char *text, const std::string &name,
                                            TrayMessageType type)
{
    LOG(INFO) << logPrefix << Obfuscator::filePath(name);
    // Translated before the name is put in, because the translation is looked up by the text with
    // its placeholder.
    QString message = translated(text).replace("{itemName}", QString::fromStdString(name));
    m_tray->showStatusMessage(message, type);
}

void NotifyController::showItemConflictNotification(const std::string &name, const std::string &copyName)
{
    LOG(INFO) << "Notify conflicts for item " << Obfuscator::filePath(name);
    // Without a copy name another text is chosen, as there is nothing to put in for {copyName}.
    const QString text = translated(copyName.empty() ? LocalizableStrings::CONFLICTED_ITEM_NOTIFICATION_UNNAMED_COPY
                                             : LocalizableStrings::CONFLICTED_ITEM_NOTIFICATION)
                             .replace("{itemName}", QString::fromStdString(name))
                             .replace("{copyName}", QString::fromStdString(copyName))
                             .replace("{APPNAME}", appName());
    m_tray->showStatusMessage(text, TrayMessageType::ItemProblem);
}

void NotifyController::showInvalidContentNotification(const std::string &name)
{
    showItemNotification("Notify invalid content for item ", LocalizableStrings::INVALID_ITEM_CONTENT_NOTIFICATION, name,
                         TrayMessageType::ItemProblem);
}

void NotifyController::showMissingBinaryNotification(const std::string &name)
{
    showItemNotification("Notify missing binary for item ", LocalizableStrings::MISSING_BINARY_ITEM_NOTIFICATION, name,
                         TrayMessageType::ItemProblem);
}

void NotifyController::showVirusContentNotification(const std::string &name)
{
    showItemNotification("Notify virus detected for item ", LocalizableStrings::ANTIVIRUS_VIRUS_MESSAGE, name,
                         TrayMessageType::Virus);
}

// ---- user actions

void NotifyController::processGetLinkRequestResult(Corvane::OVRequestStatus status, const QString &itemPath,
                                                   const QString &url)
{
    LOG(INFO) << "Notify get link request status " << int(status) << " for item "
              << Obfuscator::filePath(itemPath.toStdString());
    const QString name = baseName(itemPath.toStdString());
    QString text;
    TrayMessageType type;
    if (status == Corvane::Success) {
        text = translated(LocalizableStrings::LINK_GET_SUCCESS).replace("{itemName}", name);
        QGuiApplication::clipboard()->setText(url, QClipboard::Clipboard);
        emit itemShared(itemPath);
        type = TrayMessageType::Information;
    } else {
        text = translated(LocalizableStrings::LINK_GET_ERROR).replace("{itemName}", name);
        type = TrayMessageType::Error;
    }
    m_tray->showStatusMessage(text, type);
}

void NotifyController::notifyAddEmailSuccess(const QString &email)
{
    m_tray->showStatusMessage(translated(LocalizableStrings::ADD_EMAIL_ADDRESS_SUCCESS).replace("{email}", email),
                              TrayMessageType::Information);
}

void NotifyController::notifyVerifyEmailSuccess(const QString &email)
{
    m_tray->showStatusMessage(translated(LocalizableStrings::VERIFY_EMAIL_ADDRESS_SUCCESS).replace("{email}", email),
                              TrayMessageType::Information);
}

void NotifyController::deleteFolderLinkSuccess(const QString &itemPath)
{
    // Only the last part of the path is shown, not where the folder lies.
    m_tray->showStatusMessage(
        translated(LocalizableStrings::MAKE_PRIVATE_SUCCESS).replace("{itemName}", baseName(itemPath.toStdString())),
        TrayMessageType::Information);
}

// ---- quota

void NotifyController::updateQuota()
{
    LOG(INFO) << "Notify quota update";
    const uint64_t userUsed = m_config->getUserUsedSpace();
    const uint64_t groupUsed = m_config->getGroupUsedSpace();
    const int64_t quota = m_config->getQuota();
    const bool unlimited = m_config->getIsUnlimitedQuota();
    const QString text = NotifyControllerUtils::formatQuotaString(userUsed, quota, unlimited);
    const uint32_t ownShare = groupUsed == 0 ? 0 : share(double(userUsed), double(groupUsed));
    // No quota known yet (-1): no share, rather than a negative one.
    const uint32_t usedShare = quota <= 0 ? 0 : share(double(groupUsed), double(quota));
    m_tray->setQuotaStatusText(text, ownShare, usedShare, unlimited);
}

// Warns when the group has used more than 90 percent of the quota: once after setupUser(), and
// again whenever the use has grown since the last call. 91 warns, a second 91 does not, 92 does.
// Exactly 90 is not enough.
void NotifyController::notifyIfQuotaAboutToExceed()
{
    const int64_t quota = m_config->getQuota();
    const uint64_t groupUsed = m_config->getGroupUsedSpace();
    // Without a usable limit, or in the grace period, nothing is compared and the stored
    // percentage stays as it was.
    if (m_config->getIsUnlimitedQuota() || quota == -1 || m_config->isGracePeriod())
        return;
    // A quota of 0 gives no share rather than a division by zero.
    const double used = quota == 0 ? 0.0 : double(groupUsed) * 100.0 / double(quota);
    if (used > 90.0 && (m_showQuotaWarning || used > m_config->getPreviousUsedPercentage())) {
        m_showQuotaWarning = false;
        LOG(INFO) << "Notify quota about to exceed";
        m_tray->showStatusMessage(translated(LocalizableStrings::QUOTA_WARNING_NOADMIN), TrayMessageType::QuotaWarning);
    }
    // Stored after the comparison, which needs the old value. It is stored without a warning too,
    // so use that fell to 80 and climbs to 91 warns again.
    m_config->setPreviousUsedPercentage(used);
}
