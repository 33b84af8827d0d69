/*
 * Turns a timestamp into translated text by first sorting it into today, yesterday or another day,
 * then filling the tokens of the matching template. getLastUpdateTime() and getUpdatedTime()
 * return an empty string for an invalid time.
 */
#include "components/utils/DateTimeFormatter.h"

#include "components/utils/LocalizableStrings.h"

#include <QDate>
#include <QObject>

namespace {

// 24-hour clock with no leading zero on the hour: five past nine is 9:05.
const QString timePattern = QStringLiteral("H:mm");

} // namespace

QString DateTimeFormatter::getFormattedDate(const QDateTime &dateTime) const
{
    return dateTime.toString(QObject::tr(LocalizableStrings::DATE_FORMAT));
}

QString DateTimeFormatter::getLastUpdateTime(const QDateTime &dateTime) const
{
    if (!dateTime.isValid())
        return QString();
    // Read once, so both comparisons use the same day even if midnight passes meanwhile. A time of
    // 23:59 is already yesterday two minutes later.
    const QDate today = QDate::currentDate();
    QString day;
    if (dateTime.date() == today)
        day = QObject::tr(LocalizableStrings::TODAY);
    else if (dateTime.date() == today.addDays(-1))
        day = QObject::tr(LocalizableStrings::YESTERDAY);
    else
        day = getFormattedDate(dateTime);
    QString text = QObject::tr(LocalizableStrings::DATE_AT_TIME);
    text.replace("{date}", day).replace("{time}", dateTime.toString(timePattern));
    return QObject::tr(LocalizableStrings::LAST_UPDATE) + " " + text;
}

QString DateTimeFormatter::getUpdatedTime(const QDateTime &dateTime) const
{
    if (!dateTime.isValid())
        return QString();
    const QDate today = QDate::currentDate();
    if (dateTime.date() == today)
        return QObject::tr(LocalizableStrings::TRAY_UPDATED_TODAY).replace("{time}", dateTime.toString(timePattern));
    if (dateTime.date() == today.addDays(-1))
        return QObject::tr(LocalizableStrings::TRAY_UPDATED_YESTERDAY);
    return QObject::tr(LocalizableStrings::TRAY_UPDATED_ON).replace("{date}", getFormattedDate(dateTime));
}
