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
    static constexpr const char *LOGIN_DIALOG_NETWORK_ERR =
        QT_TRANSLATE_NOOP("QObject", "Network error\nPlease check your connection");
    static constexpr const char *LOGIN_DIALOG_GENERIC_ERR =
        QT_TRANSLATE_NOOP("QObject", "An error occured\nPlease try again later");
    static constexpr const char *LOGIN_DIALOG_REMOTE_AUTH_ERR =
        QT_TRANSLATE_NOOP("QObject", "Authentication failed\nPlease check your username and password");
    static constexpr const char *LOGIN_DIALOG_FORBIDDEN_ERR =
        QT_TRANSLATE_NOOP("QObject", "Your account is not currently authorized to access the service\nPlease contact the Customer Support");
    static constexpr const char *LOGIN_DIALOG_PAYMENT_REQUIRED_ERR =
        QT_TRANSLATE_NOOP("QObject", "You are not currently authorized to access the service\n Please contact Customer Support");
    static constexpr const char *LOGIN_DIALOG_WAIT =
        QT_TRANSLATE_NOOP("QObject", "Login in progress, please wait...");
    static constexpr const char *LOGIN_DIALOG_USERNAME_PLACEHOLDER =
        QT_TRANSLATE_NOOP("QObject", "Enter your username");
    static constexpr const char *LOGIN_DIALOG_PASSWORD_PLACEHOLDER =
        QT_TRANSLATE_NOOP("QObject", "Enter your password");
    static constexpr const char *LOGIN_DIALOG_FORGOT =
        QT_TRANSLATE_NOOP("QObject", "Forgot your credentials?");
    static constexpr const char *LOGIN_DIALOG_SIGNUP =
        QT_TRANSLATE_NOOP("QObject", "Free Sign Up");
    static constexpr const char *LOGIN_DIALOG_LOGIN =
        QT_TRANSLATE_NOOP("QObject", "Login");
    static constexpr const char *LOGIN_DIALOG_KEEP_LOGGED_IN =
        QT_TRANSLATE_NOOP("QObject", "Keep me logged in");
    static constexpr const char *PROXYDIALOG_DESCRIPTION =
        QT_TRANSLATE_NOOP("QObject", "Please enter your proxy username and password");
    static constexpr const char *PROXYDIALOG_USERNAME_PLACEHOLDER =
        QT_TRANSLATE_NOOP("QObject", "Enter your proxy username");
    static constexpr const char *PROXYDIALOG_PASSWORD_PLACEHOLDER =
        QT_TRANSLATE_NOOP("QObject", "Enter your proxy password");
    static constexpr const char *TANDC_DIALOG_TITLE =
        QT_TRANSLATE_NOOP("QObject", "Terms of Use");
    static constexpr const char *TANDC_DIALOG_DISCLAIMER =
        QT_TRANSLATE_NOOP("QObject", "In order to proceed you need to accept Terms of Use");
    static constexpr const char *TANDC_DIALOG_VIEW =
        QT_TRANSLATE_NOOP("QObject", "View Terms of Use");
    static constexpr const char *TANDC_DIALOG_WAIT =
        QT_TRANSLATE_NOOP("QObject", "Please wait...");
    static constexpr const char *ACCEPT =
        QT_TRANSLATE_NOOP("QObject", "Accept");
    static constexpr const char *DECLINE =
        QT_TRANSLATE_NOOP("QObject", "Decline");
    static constexpr const char *ADD_EMAIL_ADDRESS_TITLE =
        QT_TRANSLATE_NOOP("QObject", "Add your email address");
    static constexpr const char *ADD_EMAIL_ADDRESS_DESC =
        QT_TRANSLATE_NOOP("QObject", "Having your email address in your profile is an easy way to contact you in case of important communications.");
    static constexpr const char *ADD_EMAIL_ADDRESS_ADD =
        QT_TRANSLATE_NOOP("QObject", "Add");
    static constexpr const char *ADD_EMAIL_ADDRESS_CANCEL =
        QT_TRANSLATE_NOOP("QObject", "Cancel");
    static constexpr const char *ADD_EMAIL_ADDRESS_OK =
        QT_TRANSLATE_NOOP("QObject", "Got it");
    static constexpr const char *ADD_EMAIL_ADDRESS_ALREADY_EXISTING_ERROR =
        QT_TRANSLATE_NOOP("QObject", "This email is already taken by another account");
    static constexpr const char *VERIFY_EMAIL_ADDRESS_TITLE =
        QT_TRANSLATE_NOOP("QObject", "Verify your email address");
    static constexpr const char *VERIFY_EMAIL_ADDRESS_OK =
        QT_TRANSLATE_NOOP("QObject", "Got it");
    static constexpr const char *VERIFY_EMAIL_ADDRESS_VERIFY =
        QT_TRANSLATE_NOOP("QObject", "Verify");
    static constexpr const char *VERIFY_EMAIL_ADDRESS_RESEND =
        QT_TRANSLATE_NOOP("QObject", "Resend");
    static constexpr const char *VERIFY_EMAIL_ADDRESS_DESC =
        QT_TRANSLATE_NOOP("QObject", "Your email address is not yet verified. Having your email address in your profile is an easy way to contact you in case of important communications.");
    static constexpr const char *VERIFY_EMAIL_ADDRESS_RESEND_DESC =
        QT_TRANSLATE_NOOP("QObject", "A verification email has been sent to {email}. Click on the button available in the email to complete the verification process. If you don't find the message please check your spam folder.");
};
