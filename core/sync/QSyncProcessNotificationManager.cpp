/*
 * Turns the progress of a refresh into JSON messages for the tray. Post methods build a body, the
 * static format helpers wrap it with its category, and send hands the text to the channel. Item,
 * transport and history messages are skipped before they are built while the channel is quiet; the
 * others are built and left to the channel to drop. The shared state is four totals, which
 * postSyncSourceNotification stores until a begin event sends them, so totals have to come first.
 * Long lists are split into parts by an upper estimate of their JSON size.
 */
#include "core/sync/QSyncProcessNotificationManager.h"

#include "common/event/Event.h"
#include "common/event/NotificationCodes.h"
#include "common/ioStream/TransferProgress.h"
#include "core/sync/QNotificationChannel.h"

#include <easylogging++.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <utility>

namespace Corvane {

namespace {

// The category words the tray receives next to each body. History events are not among them, since
// they arrive here with their envelope already made.
const QString syncProcessStatusCategory = QStringLiteral("SYNC_PROCESS_STATUS");
const QString refreshSourceStatusCategory = QStringLiteral("REFRESH_SOURCE_STATUS");
const QString sourceChangesCategory = QStringLiteral("SOURCE_CHANGES");
const QString sourceItemModificationCategory = QStringLiteral("SOURCE_ITEM_MODIFICATION");
const QString sourceItemExcludedCategory = QStringLiteral("SOURCE_ITEM_EXCLUDED");
const QString transportStatusCategory = QStringLiteral("TRANSPORT_STATUS");

// The bytes are read as UTF-8, which is what QString::fromStdString expects.
QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

// Local and remote deletions share one word, so the message does not tell on which side the item
// was deleted. An empty result marks a type that is no item event; postSyncItemNotification then
// logs it and sends nothing.
QString itemActivity(int type)
{
    switch (type) {
    case LocalDeleteItemEvent:
    case RemoteDeleteItemEvent:
        return QStringLiteral("DEL");
    case UploadStartedEvent:
        return QStringLiteral("UPLOADING");
    case UploadEndedEvent:
        return QStringLiteral("UPLOADED");
    case DownloadStartedEvent:
        return QStringLiteral("DOWNLOADING");
    case DownloadEndedEvent:
        return QStringLiteral("DOWNLOADED");
    default:
        return {};
    }
}

// An empty result does not stop the message here: formatTransportInfo sends it without the
// activity.
QString transportActivity(int type)
{
    switch (type) {
    case SendDataBeginEvent:
        return QStringLiteral("SEND_DATA_BEGIN");
    case ReceiveDataBeginEvent:
        return QStringLiteral("RECEIVE_DATA_BEGIN");
    case DataReceivedEvent:
        return QStringLiteral("DATA_RECEIVED");
    case DataSentEvent:
        return QStringLiteral("DATA_SENT");
    default:
        return {};
    }
}

// An unknown activity gives an empty word, which is still sent under its key, so the body keeps
// the same keys for every item.
QString excludedActivity(int32_t activityType)
{
    switch (activityType) {
    case ExcludedAdd:
        return QStringLiteral("ADD");
    case ExcludedModify:
        return QStringLiteral("MOD");
    case ExcludedDelete:
        return QStringLiteral("DEL");
    default:
        return QStringLiteral("");
    }
}

// Each reason for an item left out and its word on the wire, the only place either is named.
const std::pair<ExcludedItemReasonType, const char *> excludedReasonWords[] = {
    {InvalidChar, "InvalidChar"},         {InvalidPermissions, "InvalidPermissions"},
    {MovedSharedFolder, "MovedSharedFolder"}, {InvalidCharPath, "InvalidCharPath"},
    {LinkOutsideRoot, "LinkOutsideRoot"}, {NameTooLong, "NameTooLong"},
    {InvalidSize, "InvalidSize"},         {LinkInPlace, "LinkInPlace"},
    {Link, "Link"},                       {ExcludedType, "ExcludedType"},
    {TooLarge, "TooLarge"},               {EmptyFile, "EmptyFile"},
    {Unreadable, "Unreadable"},           {NotAFile, "NotAFile"},
    {ReservedName, "ReservedName"},       {NameClash, "NameClash"},
    {PathTooLong, "PathTooLong"},         {StillBeingWritten, "StillBeingWritten"},
    {HiddenName, "HiddenName"},
};

} // namespace

QSyncProcessNotificationManager::QSyncProcessNotificationManager(QNotificationChannel &channel)
    : m_channel(channel)
{
}

QSyncProcessNotificationManager::~QSyncProcessNotificationManager() = default;

// Searches the table from the top. A new reason needs its row there, or its messages go out with
// an empty reason.
QString QSyncProcessNotificationManager::excludedReasonWord(ExcludedItemReasonType reason)
{
    for (const auto &[value, word] : excludedReasonWords) {
        if (value == reason)
            return QString::fromLatin1(word);
    }
    return QString();
}

// QJsonObject keeps its keys sorted, so the body precedes the category whatever the order here.
// Control characters in texts are escaped, so the result holds no raw NUL byte; the channel relies
// on that, as it cuts a message at the first NUL and ends each one with its own.
std::string QSyncProcessNotificationManager::formatPipeMessage(const QString &category, const QJsonObject &body)
{
    const QJsonObject envelope{{QString::fromLatin1(Event::EVENT_CATEGORY), category},
                               {QString::fromLatin1(Event::EVENT_BODY), body}};
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact).toStdString();
}

// Callers pass -1 for both totals when the event has none; the keys are sent all the same.
std::string QSyncProcessNotificationManager::formatSyncSourceProcessStatus(const std::string &sourceName, int status,
                                                                           int64_t totalItems, int64_t totalSize)
{
    // The casts pick QJsonValue's qint64 constructor; where int64_t is long, the bare value would
    // be ambiguous between several constructors.
    return formatPipeMessage(refreshSourceStatusCategory, {{"name", text(sourceName)},
                                                           {"status", status},
                                                           {"totalItems", qint64(totalItems)},
                                                           {"totalSize", qint64(totalSize)}});
}

std::string QSyncProcessNotificationManager::formatSourceChangesStatus(const std::vector<std::string> &changes)
{
    QJsonArray paths;
    for (const std::string &change : changes)
        paths.append(text(change));
    return formatPipeMessage(sourceChangesCategory, {{"changes", paths}});
}

std::string QSyncProcessNotificationManager::formatSyncSourceItemModification(const std::string &itemId,
                                                                              const std::string &itemName,
                                                                              const QString &activityType)
{
    return formatPipeMessage(sourceItemModificationCategory,
                             {{"ID", text(itemId)}, {"itemName", text(itemName)}, {"activityType", activityType}});
}

// Shared by the message for a single item and the parts of a whole set, so an item looks the same
// in both.
QJsonObject QSyncProcessNotificationManager::excludedItemBody(const ExcludedItemInfo &info)
{
    return {{"ID", text(info.itemId)},
            {"activityType", excludedActivity(info.activityType)},
            {"excludedReason", excludedReasonWord(info.reason)},
            {"isFolder", info.isFolder},
            {"itemName", text(info.itemName)}};
}

std::string QSyncProcessNotificationManager::formatExcludedItemInfo(const ExcludedItemInfo &info)
{
    return formatPipeMessage(sourceItemExcludedCategory, excludedItemBody(info));
}

// The size goes out as decimal text, 2048 as "2048", while the totals of a source status are JSON
// numbers.
std::string QSyncProcessNotificationManager::formatTransportInfo(int64_t dataSize, int eventType,
                                                                 const std::string &itemId,
                                                                 const std::string &itemName)
{
    QJsonObject body{{"item", text(itemId)}, {"itemName", text(itemName)}, {"size", QString::number(dataSize)}};
    const QString activity = transportActivity(eventType);
    if (!activity.isEmpty())
        body.insert("activityType", activity);
    return formatPipeMessage(transportStatusCategory, body);
}

// The one way out to the channel. From another thread it returns only after the channel's thread
// has handled the message, so that thread must keep running its event loop and must not itself be
// waiting for the caller.
void QSyncProcessNotificationManager::send(const std::string &message)
{
    m_channel.post(message);
}

void QSyncProcessNotificationManager::postSyncProcessNotification(int status)
{
    send(formatPipeMessage(syncProcessStatusCategory, {{"status", status}}));
}

// Each path is counted at its worst case, so a part's real text is usually much shorter than the
// limit. A path of 100 bytes counts 100 * 6 + 3 = 603; 434 of them make 261702, and the next would
// pass 262144, so it opens a new part.
void QSyncProcessNotificationManager::postSyncProcessSourceChangesNotification(const std::vector<std::string> &changes)
{
    // The tray closes a connection whose message passes its limit: a refresh of many files
    // announces them in parts, each well below it, in order.
    std::vector<std::string> part;
    size_t partBytes = 0;
    for (const std::string &change : changes) {
        // A path's JSON text is at most six bytes per byte (control characters), and its quotes.
        const size_t bytes = change.size() * 6 + 3;
        // Tested before the path is added, so a part stays within the limit. A path that passes it
        // alone, such as one of 50000 bytes counted as 300003, still goes out, in a part of its
        // own; the test for an empty part keeps an empty message from preceding it.
        if (!part.empty() && partBytes + bytes > kChangesPartBytes) {
            send(formatSourceChangesStatus(part));
            part.clear();
            partBytes = 0;
        }
        part.push_back(change);
        partBytes += bytes;
    }
    // After a non-empty list the part holds at least the last path. An empty list still gives one
    // message, with an empty array.
    if (!part.empty() || changes.empty())
        send(formatSourceChangesStatus(part));
}

void QSyncProcessNotificationManager::postSyncProcessSourceStartNotification(const std::string &sourceName)
{
    send(formatSyncSourceProcessStatus(sourceName, SourceStarted, -1, -1));
}

void QSyncProcessNotificationManager::postSyncProcessSourceEndNotification(const std::string &sourceName)
{
    send(formatSyncSourceProcessStatus(sourceName, SourceEnded, -1, -1));
}

// The four total types only store their value and send nothing; SendBegin and ReceiveBegin read
// the pair of their direction. With SendTotalItems 12 and SendTotalSize 4096 stored, SendBegin
// reports 12 and 4096. The totals are not kept per source name, and the end events do not reset
// them, so a begin without new totals repeats the last ones.
void QSyncProcessNotificationManager::postSyncSourceNotification(const std::string &sourceName, int64_t value,
                                                                 int type)
{
    switch (type) {
    case SendTotalItems:
        m_sendTotalItems = value;
        break;
    case ReceiveTotalItems:
        m_receiveTotalItems = value;
        break;
    case SendTotalSize:
        m_sendTotalSize = value;
        break;
    case ReceiveTotalSize:
        m_receiveTotalSize = value;
        break;
    case SendBegin:
        send(formatSyncSourceProcessStatus(sourceName, SendingBegins, m_sendTotalItems, m_sendTotalSize));
        break;
    case SendEnd:
        send(formatSyncSourceProcessStatus(sourceName, SendingEnded, -1, -1));
        break;
    case ReceiveBegin:
        send(formatSyncSourceProcessStatus(sourceName, ReceivingBegins, m_receiveTotalItems, m_receiveTotalSize));
        break;
    case ReceiveEnd:
        send(formatSyncSourceProcessStatus(sourceName, ReceivingEnded, -1, -1));
        break;
    default:
        LOG(ERROR) << "postSyncSourceNotification" << ": Unknown type for sync source notification: " << type;
        break;
    }
}

void QSyncProcessNotificationManager::postSyncItemNotification(const std::string &itemId, int type,
                                                               const std::string &itemName)
{
    // Messages of every file are not even built while nobody listens.
    if (m_channel.isQuiet())
        return;
    const QString activity = itemActivity(type);
    if (activity.isEmpty()) {
        LOG(ERROR) << "postSyncItemNotification" << ": Unknown type for sync item notification: " << type;
        return;
    }
    send(formatSyncSourceItemModification(itemId, itemName, activity));
}

// The two values travel in the fields of the totals: first as "totalItems", second as "totalSize".
void QSyncProcessNotificationManager::postSyncProcessSourceReconcileNotification(const std::string &sourceName,
                                                                                 int64_t first, int64_t second)
{
    send(formatSyncSourceProcessStatus(sourceName, ReconcileProgress, first, second));
}

// Here "totalItems" carries the number processed and "totalSize" the total, so 3 of 10 arrives as
// 3 and 10.
void QSyncProcessNotificationManager::postSyncProcessSourceGettingUpdatesNotification(const std::string &sourceName,
                                                                                      int64_t processed,
                                                                                      int64_t total)
{
    send(formatSyncSourceProcessStatus(sourceName, GettingUpdatesProgress, processed, total));
}

// The item itself is the body here, without the "items" array that postItemsLeftOut uses under the
// same category.
void QSyncProcessNotificationManager::postSyncItemExcludedNotification(const ExcludedItemInfo &info)
{
    send(formatExcludedItemInfo(info));
}

// With trayHasThem set, only the closing message goes out. Its count covers the whole set, not the
// last part, and it has to follow the parts because it ends the set.
void QSyncProcessNotificationManager::postItemsLeftOut(const std::vector<ExcludedItemInfo> &items,
                                                       const std::string &digest, bool trayHasThem)
{
    if (!trayHasThem && !m_channel.isQuiet()) {
        QJsonArray part;
        size_t partBytes = 0;
        for (const ExcludedItemInfo &info : items) {
            // Its texts' JSON at most six bytes per byte, and the keys and values around them.
            const size_t bytes = (info.itemId.size() + info.itemName.size()) * 6 + 128;
            // An item whose id and name have 50 bytes together counts 50 * 6 + 128 = 428, so 612
            // such items fit in one part. As with the changes, an item too large for the limit
            // goes alone.
            if (!part.isEmpty() && partBytes + bytes > kChangesPartBytes) {
                send(formatPipeMessage(sourceItemExcludedCategory, {{"items", part}}));
                part = QJsonArray();
                partBytes = 0;
            }
            part.append(excludedItemBody(info));
            partBytes += bytes;
        }
        // An empty set sends no "items" message; the closing one with count 0 says it.
        if (!part.isEmpty())
            send(formatPipeMessage(sourceItemExcludedCategory, {{"items", part}}));
    }
    send(formatPipeMessage(sourceItemExcludedCategory, {{"count", qint64(items.size())},
                                                        {"digest", text(digest)},
                                                        {"unchanged", trayHasThem}}));
}

// Sends the same closing message as postItemsLeftOut does with trayHasThem set, for a caller that
// has the count and digest but not the items.
void QSyncProcessNotificationManager::postItemsLeftOutUnchanged(std::size_t count, const std::string &digest)
{
    send(formatPipeMessage(sourceItemExcludedCategory,
                           {{"count", qint64(count)}, {"digest", text(digest)}, {"unchanged", true}}));
}

void QSyncProcessNotificationManager::postTransportInfo(int64_t dataSize, int eventType, const std::string &itemId,
                                                        const std::string &itemName)
{
    if (m_channel.isQuiet())
        return;
    send(formatTransportInfo(dataSize, eventType, itemId, itemName));
}

void QSyncProcessNotificationManager::postHistoryEvent(const HistoryEvent &event)
{
    // Asked before serializing, to spare building a text the channel would drop.
    if (m_channel.isQuiet())
        return;
    // Already a whole "HISTORY" message; an invalid event has none to send.
    const std::string message = event.serialize();
    if (!message.empty())
        send(message);
}

} // namespace Corvane
