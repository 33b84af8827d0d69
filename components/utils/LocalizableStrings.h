#pragma once

#include <QtGlobal>

// The English source texts of the tray application's user interface. Every use passes a text
// through Qt translation, then replaces its {placeholder} tokens.
struct LocalizableStrings
{
    static constexpr const char *LAST_UPDATE = QT_TRANSLATE_NOOP("QObject", "Last Update:");
    static constexpr const char *DATE_AT_TIME = QT_TRANSLATE_NOOP("QObject", "{date} at {time}");
    static constexpr const char *TODAY = QT_TRANSLATE_NOOP("QObject", "Today");
    static constexpr const char *YESTERDAY = QT_TRANSLATE_NOOP("QObject", "Yesterday");
    static constexpr const char *DATE_FORMAT = QT_TRANSLATE_NOOP("QObject", "yyyy/M/d");
    static constexpr const char *TRAY_UPDATED_TODAY = QT_TRANSLATE_NOOP("QObject", "Updated at {time}");
    static constexpr const char *TRAY_UPDATED_YESTERDAY = QT_TRANSLATE_NOOP("QObject", "Updated yesterday");
    static constexpr const char *TRAY_UPDATED_ON = QT_TRANSLATE_NOOP("QObject", "Updated on {date}");
    static constexpr const char *NO_BRANDING_PLUGIN = QT_TRANSLATE_NOOP("QObject", "No branding plugin has been found");
    static constexpr const char *NO_SYSTEM_TRAY =
        QT_TRANSLATE_NOOP("QObject", "System tray cannot be detected on this system");
};
