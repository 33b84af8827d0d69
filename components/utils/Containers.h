#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// Exact, case-sensitive tests over lists of strings.
class Containers
{
public:
    static bool contain(const std::vector<std::string> &list, const std::string &value);
    static bool contain(const QStringList &list, const QString &value);
    // Same number of elements, and every element of a occurs in b; order and repeats do not count.
    static bool equal(const std::vector<std::string> &a, const std::vector<std::string> &b);
    static bool equal(const QStringList &a, const QStringList &b);
};
