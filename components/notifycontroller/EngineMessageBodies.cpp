// The readers of the engine's message bodies. Each reads its keys once and never fails: a missing
// key or a value of another type gives the default.
#include "components/notifycontroller/ExcludedReasons.h"
#include "components/notifycontroller/SourceChangesEvent.h"
#include "components/notifycontroller/SourceItemExcludedEvent.h"
#include "components/notifycontroller/SourceItemStatus.h"
#include "components/notifycontroller/SourceStatus.h"
#include "components/notifycontroller/SyncStatus.h"
#include "components/notifycontroller/TransportStatus.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

int integer(const QJsonValue &value)
{
    // An integral JSON number only; 12.5 or "12" give 0.
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // The round trip through qint64 finds a fraction: 12.5 becomes 12, which differs from 12.5.
    return number == double(qint64(number)) ? int(qint64(number)) : 0;
}

// A number, or a text holding a decimal number.
qint64 count(const QJsonValue &value)
{
    // Unlike integer(), this cuts a fraction off: 12.7 gives 12.
    if (value.isDouble())
        return qint64(value.toDouble());
    if (value.isString()) {
        bool ok = false;
        // The whole text must be a number: "2048" gives 2048, "20 KB" gives 0. A text also keeps
        // large values exact, which a double does only up to 2^53.
        const qint64 number = value.toString().toLongLong(&ok);
        return ok ? number : 0;
    }
    return 0;
}

// Gives the position of the text in the list, so the order of the words must match the enumerators
// the result is compared with: "DATA_SENT" is second and gives 1. The comparison is
// case-sensitive, and a value that is not a text matches none of the words.
int word(const QJsonValue &value, std::initializer_list<const char *> words, int unknown)
{
    const QString text = value.toString();
    int index = 0;
    for (const char *candidate : words) {
        if (text == QLatin1String(candidate))
            return index;
        ++index;
    }
    return unknown;
}

} // namespace

SyncStatus::SyncStatus(const QJsonObject &body)
    : m_status(integer(body.value("status")))
{
}

SourceStatus::SourceStatus(const QJsonObject &body)
    : m_source(body.value("name").toString())
    , m_status(integer(body.value("status")))
    , m_totalItems(count(body.value("totalItems")))
    , m_totalSize(count(body.value("totalSize")))
{
}

TransportStatus::TransportStatus(const QJsonObject &body)
    : m_itemId(body.value("item").toString())
    , m_activityType(
          word(body.value("activityType"), {"SEND_DATA_BEGIN", "DATA_SENT", "RECEIVE_DATA_BEGIN", "DATA_RECEIVED"}, -1))
    , m_itemName(body.value("itemName").toString())
{
    // Only a text is read as the size; otherwise m_size keeps its initial value.
    const QJsonValue size = body.value("size");
    if (size.isString())
        m_size = count(size);
}

SourceItemStatus::SourceItemStatus(const QJsonObject &body)
    : m_itemName(body.value("itemName").toString())
    , m_itemId(body.value("ID").toString())
    , m_activityType(word(body.value("activityType"), {"UPLOADING", "UPLOADED", "DOWNLOADING", "DOWNLOADED"}, -1))
{
}

SourceItemExcludedEvent::SourceItemExcludedEvent(const QJsonObject &body)
    : itemName(body.value("itemName").toString())
    , itemID(body.value("ID").toString())
    , activityType(word(body.value("activityType"), {"ADD", "MOD", "DEL"}, -1))
    , isFolder(body.value("isFolder").toBool(false))
{
    // A word missing from the table of reasons leaves excludedReason at its initial value.
    if (const ExcludedReason *reason = excludedReasonByWord(body.value("excludedReason").toString()))
        excludedReason = reason->reason;
}

SourceChangesEvent::SourceChangesEvent(const QJsonObject &body)
{
    // A value that is not an array counts as an empty one, so there are no changes; an entry that
    // is not a text becomes an empty string.
    for (const QJsonValue &change : body.value("changes").toArray())
        m_changes.push_back(change.toString().toStdString());
}
