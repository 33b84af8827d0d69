/*
 * Lets callers obtain the last-update texts without depending on the concrete class that formats
 * them.
 */
#pragma once

#include <QDateTime>
#include <QString>

class DateTimeFormatterInterface
{
public:
    virtual ~DateTimeFormatterInterface() = default;
    virtual QString getLastUpdateTime(const QDateTime &dateTime) const = 0;
    virtual QString getUpdatedTime(const QDateTime &dateTime) const = 0;
};
