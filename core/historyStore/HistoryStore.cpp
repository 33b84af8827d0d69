/*
 * Keeps recent history events in an INI file as a guid list plus one subgroup of values per guid.
 * Adding an event puts its guid at the front of the list, writes its values and then trims the
 * surplus from the back. Reading walks the list backwards and rebuilds the events. List and
 * subgroups must change together, so removals go through both.
 */
#include "core/historyStore/HistoryStore.h"

#include "common/orvium/store/RelativeItemLocalPathConverter.h"

#include <easylogging++.h>

namespace Corvane {

namespace {

const QString recentGuidsKey = QStringLiteral("recentGuids");

} // namespace

HistoryStore::HistoryStore(const QString &fileName, const QString &folder, const QString &rootFolder)
    : m_fileName(fileName)
    , m_folder(folder)
    , m_rootFolder(rootFolder)
    , m_settings(folder + "/" + fileName, QSettings::IniFormat)
{
    // An error is only logged; the object is still constructed and usable.
    if (m_settings.status() != QSettings::NoError)
        LOG(ERROR) << "History store error status: " << int(m_settings.status());
    // This group stays open for the object's lifetime, so all keys below are relative to it.
    m_settings.beginGroup(QStringLiteral("history"));
}

HistoryStore::~HistoryStore() = default;

QStringList HistoryStore::recentGuids() const
{
    return m_settings.value(recentGuidsKey).toStringList();
}

bool HistoryStore::addEntry(const HistoryEvent &event)
{
    if (!event.isValid()) {
        LOG(ERROR) << "History event is invalid, skipping...";
        return false;
    }
    QStringList guids = recentGuids();
    const QString guid = QString::fromStdString(event.getGuid());
    LOG(INFO) << "Adding history event for item with guid " << guid.toStdString();
    // Removing before prepending keeps guids unique and moves a repeated item to the front: A, B,
    // C with C added again becomes C, A, B.
    guids.removeAll(guid);
    guids.prepend(guid);
    m_settings.setValue(recentGuidsKey, guids);

    m_settings.beginGroup(guid);
    const std::string relative =
        RelativeItemLocalPathConverter::convertToRelativePath(m_rootFolder.toStdString(), event.getPath());
    m_settings.setValue("path", QString::fromStdString(relative));
    m_settings.setValue("operation", QString::number(int(event.getOperation())));
    m_settings.setValue("result", QString::number(int(event.getResult())));
    m_settings.setValue("timestamp", QString::number(qint64(event.getTimestamp())));
    // Must close before checkStoreSize, which would otherwise look for the guid list inside this
    // item's subgroup.
    m_settings.endGroup();

    checkStoreSize();
    return true;
}

bool HistoryStore::removeEntry(const HistoryEvent &event)
{
    if (!event.isValid()) {
        LOG(ERROR) << "History event is invalid, skipping...";
        return false;
    }
    removeEntry(QString::fromStdString(event.getGuid()));
    return true;
}

void HistoryStore::removeEntry(const QString &guid)
{
    QStringList guids = recentGuids();
    guids.removeAll(guid);
    LOG(INFO) << "Removing history event for item with guid " << guid.toStdString();
    m_settings.setValue(recentGuidsKey, guids);
    // An empty guid would name the whole group.
    if (!guid.isEmpty())
        m_settings.remove(guid);
}

int HistoryStore::getCount() const
{
    return recentGuids().size();
}

std::vector<HistoryEvent> HistoryStore::getEntries() const
{
    const QStringList guids = recentGuids();
    const int count = guids.size();
    LOG(INFO) << "Reading " << count << " entries from history store";
    std::vector<HistoryEvent> entries;
    entries.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // The list is newest first, so with three guids the indexes read are 2, 1, 0.
        const QString &guid = guids.at(count - 1 - i);
        const std::string stored = m_settings.value(guid + "/path").toString().toStdString();
        const std::string path = RelativeItemLocalPathConverter::convertToFullPath(m_rootFolder.toStdString(), stored);
        const int operation = m_settings.value(guid + "/operation").toInt();
        HistoryEvent event(guid.toStdString(), path, static_cast<HistoryEvent::Operation>(operation));
        event.setResult(static_cast<HistoryEvent::Result>(m_settings.value(guid + "/result").toInt()));
        event.setTimestamp(m_settings.value(guid + "/timestamp").toLongLong());
        entries.push_back(event);
    }
    return entries;
}

void HistoryStore::removeAll()
{
    // In QSettings an empty key means the whole current group, so the list and the item subgroups
    // go together.
    m_settings.remove(QString());
}

void HistoryStore::checkStoreSize()
{
    const QStringList guids = recentGuids();
    const int surplus = guids.size() - m_maxEntryNum;
    if (surplus <= 0)
        return;
    // The loop walks its own copy of the list, so removals do not shift the indexes. With a
    // maximum of 100 and 102 guids, 100 and 101 go, the two oldest. A negative maximum acts like 0
    // and empties the store.
    for (int i = std::max(m_maxEntryNum, 0); i < guids.size(); ++i)
        removeEntry(guids.at(i));
}

} // namespace Corvane
