#pragma once

#include "components/utils/DateTimeFormatterInterface.h"

// The texts of the last-update time: "Today", "Yesterday" or the date, by calendar date only.
class DateTimeFormatter : public DateTimeFormatterInterface
{
public:
    QString getLastUpdateTime(const QDateTime &dateTime) const override;
    QString getUpdatedTime(const QDateTime &dateTime) const override;
    QString getFormattedDate(const QDateTime &dateTime) const;
};
