/*
 * Looks a tool name up first in a table of overrides, then among fixed defaults. One mutex guards
 * the overrides, which are shared by the whole process.
 */
#include "components/utils/SystemToolTable.h"

#include <QHash>
#include <QMutex>

namespace {

QMutex s_mutex;
QHash<QString, QString> &overrides()
{
    static QHash<QString, QString> table;
    return table;
}

} // namespace

QString SystemToolTable::path(const QString &tool)
{
    {
        QMutexLocker lock(&s_mutex);
        const auto found = overrides().constFind(tool);
        if (found != overrides().constEnd())
            return found.value();
    }
    // Built on first use and only read afterwards, so it needs no lock.
    static const QHash<QString, QString> defaults{{"pluginkit", "/usr/bin/pluginkit"},
                                                  {"hdiutil", "/usr/bin/hdiutil"},
                                                  {"open", "/usr/bin/open"},
                                                  {"umount", "/sbin/umount"}};
    return defaults.value(tool);
}

void SystemToolTable::setPath(const QString &tool, const QString &path)
{
    QMutexLocker lock(&s_mutex);
    // Removed rather than stored empty: path() would find the empty entry and return it instead of
    // the default.
    if (path.isEmpty())
        overrides().remove(tool);
    else
        overrides().insert(tool, path);
}
