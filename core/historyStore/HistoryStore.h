#pragma once

#include "common/event/HistoryEvent.h"

#include <QSettings>
#include <QString>

#include <vector>

namespace Corvane {

// The recent items that survive a restart: an INI file with the group "history", holding the list
// "recentGuids" (most recent first, no repeats) and per guid its path (relative to the root
// folder), operation, result and timestamp. At most getMaxEntryNum() items are kept. Main thread
// only; QSettings writes the changes back by itself.
class HistoryStore
{
public:
    HistoryStore(const QString &fileName, const QString &folder, const QString &rootFolder);
    virtual ~HistoryStore();

    // False, with nothing written, for an invalid event.
    bool addEntry(const HistoryEvent &event);
    bool removeEntry(const HistoryEvent &event);
    void removeEntry(const QString &guid);
    int getCount() const;
    // Oldest first, most recent last; the folder flag is not kept.
    std::vector<HistoryEvent> getEntries() const;
    void removeAll();
    void setMaxEntryNum(int maximum) { m_maxEntryNum = maximum; }
    int getMaxEntryNum() const { return m_maxEntryNum; }
    void checkStoreSize();

private:
    QStringList recentGuids() const;

    QString m_fileName;
    QString m_folder;
    QString m_rootFolder;
    QSettings m_settings;
    int m_maxEntryNum = 100;
};

} // namespace Corvane
