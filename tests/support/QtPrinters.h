/*
 * GoogleTest finds these overloads by argument type when printing values.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

// Readable failure messages for Qt values.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Items are joined unquoted, so one item "a, b" prints like two, (a, b).
inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << "(" << list.join(", ").toStdString() << ")";
}
