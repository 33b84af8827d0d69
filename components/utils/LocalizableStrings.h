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
    static constexpr const char *OK_ = QT_TRANSLATE_NOOP("QObject", "OK");
    static constexpr const char *CANCEL = QT_TRANSLATE_NOOP("QObject", "Cancel");
    static constexpr const char *OPERATION_NOT_ALLOWED =
        QT_TRANSLATE_NOOP("QObject", "This operation is not allowed when offline, please try again later");
    static constexpr const char *NEW_SOFTWARE_AVAILABLE =
        QT_TRANSLATE_NOOP("QObject", "A new software version is available");
    static constexpr const char *UPGRADE_NOW = QT_TRANSLATE_NOOP("QObject", "Do you want to upgrade now?");
    static constexpr const char *NEW_SOFTWARE_INSTALL_ERROR =
        QT_TRANSLATE_NOOP("QObject", "Something went wrong during the upgrade.\nPlease download the latest version.");
};
