/*
 * Membership and equality tests, each written once for standard strings and once for Qt strings
 * with the same result rules.
 */
#include "components/utils/Containers.h"

#include <QSet>

#include <algorithm>
#include <set>

bool Containers::contain(const std::vector<std::string> &list, const std::string &value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool Containers::contain(const QStringList &list, const QString &value)
{
    return list.contains(value, Qt::CaseSensitive);
}

bool Containers::equal(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    if (a.size() != b.size())
        return false;
    // The sizes are equal by now, so one direction is enough for lists without repeats: {x, y}
    // against {y, x} is true, {x, y} against {x, z} is false.
    const std::set<std::string> inB(b.begin(), b.end());
    return std::all_of(a.begin(), a.end(), [&](const std::string &value) { return inB.count(value) > 0; });
}

bool Containers::equal(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    const QSet<QString> inB(b.begin(), b.end());
    return std::all_of(a.begin(), a.end(), [&](const QString &value) { return inB.contains(value); });
}
