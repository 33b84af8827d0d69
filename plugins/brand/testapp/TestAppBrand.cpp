/*
 * Answers for the sample brand out of one map of values, filled while the object is constructed.
 * The constructor lays three layers on each other: defaults(), the JSON file through applyFile(),
 * and the environment through applyEnvironment(). The defaults fix both the known keys and the
 * type of each value; fromJson() and fromText() convert an override to that type or refuse it, and
 * a refused one leaves the earlier value in place with a warning. The getters then look up the
 * map, apart from a group of pictures with fixed paths.
 */
#include "plugins/brand/testapp/TestAppBrand.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>

#include <cmath>
#include <limits>

namespace {

// These keys are the complete set: overrides replace values but add no key, and the getters use
// these exact spellings. The type of a value matters too, because it decides which overrides fit.
// An empty default must therefore be QString() or QStringList(), and a number an int: a plain
// QVariant() or a double would reach the default case of both converters, which refuses every
// override.
QVariantMap defaults()
{
    return {
        {"organizationName", QStringLiteral("Corvane Labs")},
        {"downloadUrl", QStringLiteral("https://testapp.example/download")},
        {"appName", QStringLiteral("Test App")},
        {"appAsciiName", QStringLiteral("TestApp")},
        {"version", QStringLiteral(TESTAPP_VERSION)},
        {"buildLabel", QStringLiteral("dev")},
        {"serverUrl", QStringLiteral("https://cloud.testapp.example")},
        {"supportedLanguages", QStringList{QStringLiteral("en"), QStringLiteral("de")}},
        {"preferredLanguage", QString()},
        {"fallbackLanguage", QStringLiteral("en")},
        {"pollInterval", 60},
        {"authType", QStringLiteral("sapi")},
        {"mainColor", QStringLiteral("#1e6fd9")},
        {"genericErrorShown", true},
        {"contactsSync", false},
        {"emailStep", true},
        {"secondEmailStep", false},
        {"cloudServiceName", QStringLiteral("Test Cloud")},
        {"webSiteUrl", QStringLiteral("https://testapp.example")},
        {"contactsPageUrl", QStringLiteral("{SERVER_URL}/contacts")},
        {"noticeText", QStringLiteral("Test App is a sample brand of Corvane Labs.")},
        {"termsAndConditionsUrl", QString()},
        {"registerAccountUrl", QStringLiteral("{SERVER_URL}/register")},
        {"forgotCredentialsUrl", QStringLiteral("{SERVER_URL}/forgot")},
        {"fullUserNameShown", true},
        {"missingEmailRequested", false},
        {"mobileConnect", false},
        {"oauth2AuthorizationUrl", QStringLiteral("https://login.testapp.example/authorize")},
        {"oauth2TokenUrl", QStringLiteral("https://login.testapp.example/token")},
        {"oauth2ClientId", QStringLiteral("testapp-desktop")},
        {"oauth2ClientSecret", QStringLiteral("testapp-secret")},
        {"oauth2RedirectUri", QStringLiteral("urn:ietf:wg:oauth:2.0:oob")},
        {"oauth2Scope", QStringLiteral("openid")},
        {"oauth2ExtraAuthorizationQuery", QString()},
        {"oauth2BasicAuth", false},
        {"oauth2Nonce", false},
        {"oauth2KeyIds", QStringList()},
        {"oauth2PublicKeys", QStringList()},
        // Empty: the origin of the authorisation URL.
        {"oauth2Issuer", QString()},
        {"logoPicture", QStringLiteral(":/testapp/logo.png")},
        {"appIconPicture", QStringLiteral(":/testapp/icon.png")},
        {"loginLogoPicture", QStringLiteral(":/testapp/login-logo.png")},
        {"emailPicture", QStringLiteral(":/testapp/email.png")},
        {"verifyEmailPicture", QStringLiteral(":/testapp/verify-email.png")},
        {"firstWizardPagePicture", QStringLiteral(":/testapp/wizard-welcome.svg")},
        {"secondWizardPagePicture", QStringLiteral(":/testapp/wizard-selective-sync.svg")},
        {"rootFolderWizardPagePicture", QStringLiteral(":/testapp/wizard-root-folder.svg")},
        {"watchFolderWizardPagePicture", QStringLiteral(":/testapp/wizard-watch-folders.svg")},
        // The public half of the test server's signing key (tools/testserver/keys).
        {"updatePublicKey", QStringLiteral("-----BEGIN PUBLIC KEY-----\n"
                                           "MCowBQYDK2VwAyEAP4QkeZYyTiuGaUuOBS+wonatGdjgRLbXDJcgribmYmI=\n"
                                           "-----END PUBLIC KEY-----\n")},
    };
}

// "oauth2ClientId" -> "TESTAPP_BRAND_OAUTH2_CLIENT_ID"
QByteArray variableName(const QString &key)
{
    QByteArray name = "TESTAPP_BRAND_";
    // Each capital starts a new word: "pollInterval" gives TESTAPP_BRAND_POLL_INTERVAL. Digits do
    // not split, and a run of capitals is split letter by letter, so a key "baseURL" would become
    // TESTAPP_BRAND_BASE_U_R_L.
    for (const QChar c : key) {
        if (c.isUpper())
            name += '_';
        name += c.toUpper().toLatin1();
    }
    return name;
}

// The JSON value as the type of the default; invalid when it does not fit.
QVariant fromJson(const QJsonValue &value, const QVariant &fallback)
{
    // JSON types are not converted into each other: the text "60" does not serve for a number, nor
    // 1 for a bool. An empty string still makes a valid QVariant and so does replace the default.
    switch (fallback.type()) {
    case QVariant::String:
        return value.isString() ? QVariant(value.toString()) : QVariant();
    case QVariant::Bool:
        return value.isBool() ? QVariant(value.toBool()) : QVariant();
    case QVariant::Int: {
        // A poll interval of zero or less would make the poll spin.
        const double number = value.toDouble(0);
        // The range is tested before the cast, since casting a double outside the int range is
        // undefined. 30 and 30.0 pass; 0, 2147483648 and 1.5 are refused, the last because floor
        // gives 1.
        if (!value.isDouble() || !(number >= 1 && number <= std::numeric_limits<int>::max())
            || number != std::floor(number))
            return QVariant();
        return int(number);
    }
    case QVariant::StringList: {
        if (!value.isArray())
            return QVariant();
        QStringList list;
        // One item that is not a string refuses the whole list, so no shortened list gets through;
        // an empty array gives an empty list, which is a valid value.
        for (const QJsonValue &item : value.toArray()) {
            if (!item.isString())
                return QVariant();
            list << item.toString();
        }
        return list;
    }
    default:
        return QVariant();
    }
}

// The counterpart of fromJson() for environment variables, where everything arrives as text. An
// invalid QVariant means that the text does not fit, and the caller then keeps the value it has.
QVariant fromText(const QString &text, const QVariant &fallback)
{
    switch (fallback.type()) {
    case QVariant::String:
        return text;
    case QVariant::Bool: {
        // Case and outer spaces do not matter: " ON " reads as true. Any other word, also an empty
        // one, is refused rather than taken for false.
        const QString word = text.trimmed().toLower();
        if (word == "1" || word == "true" || word == "yes" || word == "on")
            return true;
        if (word == "0" || word == "false" || word == "no" || word == "off")
            return false;
        return QVariant();
    }
    case QVariant::Int: {
        bool ok = false;
        const int number = text.trimmed().toInt(&ok);
        // ok is false for text such as "1.5" or "ten" and for numbers beyond int, so " 30 " gives
        // 30, while "0" and "3000000000" are refused.
        return ok && number >= 1 ? QVariant(number) : QVariant();
    }
    case QVariant::StringList:
        // split() on an empty text would give a list with one empty string, so that case is
        // handled apart. Items are not trimmed: "en,de" gives "en" and "de", but "en, de" gives
        // "en" and " de".
        return text.isEmpty() ? QStringList() : text.split(',');
    default:
        return QVariant();
    }
}

// Each key stands for itself: an unknown key or an unusable value is reported and skipped, and the
// others still apply. A file that cannot be read or holds no object changes nothing, and
// construction goes on.
void applyFile(QVariantMap &values, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("Test App brand: cannot read %s", qPrintable(path));
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject()) {
        qWarning("Test App brand: %s holds no JSON object: %s", qPrintable(path), qPrintable(error.errorString()));
        return;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Keys match exactly, upper and lower case included. Skipping unknown ones instead of
        // inserting them keeps the map at the keys of defaults().
        const auto known = values.find(it.key());
        if (known == values.end()) {
            qWarning("Test App brand: unknown key %s in %s", qPrintable(it.key()), qPrintable(path));
            continue;
        }
        const QVariant value = fromJson(it.value(), known.value());
        if (value.isValid())
            known.value() = value;
        else
            qWarning("Test App brand: unusable value for %s in %s", qPrintable(it.key()), qPrintable(path));
    }
}

// Goes through the known keys and asks for the variable of each, so a misspelled variable is not
// noticed, unlike a misspelled key in the file. TESTAPP_BRAND_FILE shares the prefix but matches
// none of the keys; a key named "file" would collide with it.
void applyEnvironment(QVariantMap &values)
{
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QByteArray name = variableName(it.key());
        // Set but empty is not the same as unset: it clears a text or a list, while for a number
        // or a bool it is refused with a warning.
        if (!qEnvironmentVariableIsSet(name.constData()))
            continue;
        const QVariant value = fromText(qEnvironmentVariable(name.constData()), it.value());
        if (value.isValid())
            it.value() = value;
        else
            qWarning("Test App brand: unusable value in %s", name.constData());
    }
}

} // namespace

// The environment is applied last and so wins over the file: with the default pollInterval of 60,
// 30 in the file and TESTAPP_BRAND_POLL_INTERVAL=10, the object answers 10. An unset or empty
// TESTAPP_BRAND_FILE skips the file without a warning.
TestAppBrand::TestAppBrand()
    : m_values(defaults())
{
    const QString file = qEnvironmentVariable("TESTAPP_BRAND_FILE");
    if (!file.isEmpty())
        applyFile(m_values, file);
    applyEnvironment(m_values);
}

QString TestAppBrand::text(const char *key) const
{
    // The assertion catches a misspelled key in a debug build; where assertions are compiled out,
    // such a key gives an empty string.
    Q_ASSERT(m_values.contains(QLatin1String(key)));
    return m_values.value(QLatin1String(key)).toString();
}

// The pictures live in the plug-in's own resources.
QString TestAppBrand::getOnlineTrayIconPicture() const { return QStringLiteral(":/testapp/tray-online.svg"); }
// The tray, button, activity and file-type pictures are fixed paths and not entries in the map, so
// no override reaches them, unlike the logo, icon, email and wizard pictures further down.
QString TestAppBrand::getOfflineTrayIconPicture() const { return QStringLiteral(":/testapp/tray-offline.svg"); }
QString TestAppBrand::getWarningTrayIconPicture() const { return QStringLiteral(":/testapp/tray-warning.svg"); }
QString TestAppBrand::getSyncingTrayIconPicture() const { return QStringLiteral(":/testapp/tray-syncing.svg"); }
QString TestAppBrand::getSyncDisabledTrayIconPicture() const { return QStringLiteral(":/testapp/tray-sync-disabled.svg"); }
QString TestAppBrand::getOfflineSyncDisabledTrayIconPicture() const
{
    return QStringLiteral(":/testapp/tray-offline-sync-disabled.svg");
}
QString TestAppBrand::getDriveUnavailableTrayIconPicture() const
{
    return QStringLiteral(":/testapp/tray-drive-unavailable.svg");
}
QString TestAppBrand::getGracePeriodTrayIconPicture() const { return QStringLiteral(":/testapp/tray-grace-period.svg"); }
QString TestAppBrand::getOpenDriveButtonPicture() const { return QStringLiteral(":/testapp/button-folder.svg"); }
QString TestAppBrand::getSettingsButtonPicture() const { return QStringLiteral(":/testapp/button-settings.svg"); }
QString TestAppBrand::getContactsButtonPicture() const { return QStringLiteral(":/testapp/button-contacts.svg"); }
QString TestAppBrand::getWebSiteButtonPicture() const { return QStringLiteral(":/testapp/button-website.svg"); }
QString TestAppBrand::getRefreshButtonPicture() const { return QStringLiteral(":/testapp/button-refresh.svg"); }
QString TestAppBrand::getGetLinkButtonPicture() const { return QStringLiteral(":/testapp/button-getlink.svg"); }
QString TestAppBrand::getActivityAnimationPicture() const { return QStringLiteral(":/testapp/activity.gif"); }
QString TestAppBrand::getActivityStillPicture() const { return QStringLiteral(":/testapp/activity-still.svg"); }

// Expects the suffix in lower case and without its dot: the comparison is exact, so "png" gives
// the image picture, while "PNG", ".png" and an empty suffix end at the general file picture.
QString TestAppBrand::getFileTypePicture(const QString &suffix) const
{
    static const QStringList images{"png", "jpg", "jpeg", "gif", "bmp", "svg", "webp", "heic"};
    static const QStringList texts{"txt", "md", "doc", "docx", "odt", "rtf", "csv"};
    if (images.contains(suffix))
        return QStringLiteral(":/testapp/filetype-image.svg");
    if (texts.contains(suffix))
        return QStringLiteral(":/testapp/filetype-text.svg");
    if (suffix == QLatin1String("pdf"))
        return QStringLiteral(":/testapp/filetype-pdf.svg");
    return QStringLiteral(":/testapp/filetype-file.svg");
}

QString TestAppBrand::getOrganizationName() const { return text("organizationName"); }
QString TestAppBrand::getDownloadUrl() const { return text("downloadUrl"); }
QString TestAppBrand::getAppName() const { return text("appName"); }
QString TestAppBrand::getAppAsciiName() const { return text("appAsciiName"); }
QString TestAppBrand::getVersion() const { return text("version"); }
QString TestAppBrand::getBuildLabel() const { return text("buildLabel"); }
QString TestAppBrand::getDefaultServerUrl() const { return text("serverUrl"); }
// Values other than text are read from the map directly, without the key check in text(): a
// misspelled key would quietly give an empty list, 0 or false.
QStringList TestAppBrand::getSupportedLanguages() const { return m_values.value("supportedLanguages").toStringList(); }
QString TestAppBrand::getPreferredLanguage() const { return text("preferredLanguage"); }
QString TestAppBrand::getFallbackLanguage() const { return text("fallbackLanguage"); }
int TestAppBrand::getRemoteChangesPollInterval() const { return m_values.value("pollInterval").toInt(); }
QString TestAppBrand::getAuthType() const { return text("authType"); }
QString TestAppBrand::getMainColor() const { return text("mainColor"); }
bool TestAppBrand::isGenericErrorShown() const { return m_values.value("genericErrorShown").toBool(); }
bool TestAppBrand::isContactsSyncEnabled() const { return m_values.value("contactsSync").toBool(); }
bool TestAppBrand::isEmailStepEnabled() const { return m_values.value("emailStep").toBool(); }
bool TestAppBrand::isSecondEmailStepEnabled() const { return m_values.value("secondEmailStep").toBool(); }
QString TestAppBrand::getCloudServiceName() const { return text("cloudServiceName"); }
QString TestAppBrand::getWebSiteUrl() const { return text("webSiteUrl"); }
// A {SERVER_URL} mark is handed out unreplaced, here and in the register and forgotten-credentials
// addresses.
QString TestAppBrand::getContactsPageUrl() const { return text("contactsPageUrl"); }
QString TestAppBrand::getNoticeText() const { return text("noticeText"); }
QString TestAppBrand::getTermsAndConditionsUrl() const { return text("termsAndConditionsUrl"); }
QString TestAppBrand::getRegisterAccountUrl() const { return text("registerAccountUrl"); }
QString TestAppBrand::getForgotCredentialsUrl() const { return text("forgotCredentialsUrl"); }
bool TestAppBrand::isFullUserNameShown() const { return m_values.value("fullUserNameShown").toBool(); }
bool TestAppBrand::isMissingEmailRequested() const { return m_values.value("missingEmailRequested").toBool(); }
bool TestAppBrand::isMobileConnectEnabled() const { return m_values.value("mobileConnect").toBool(); }
QString TestAppBrand::getOAuth2AuthorizationUrl() const { return text("oauth2AuthorizationUrl"); }
QString TestAppBrand::getOAuth2TokenUrl() const { return text("oauth2TokenUrl"); }
QString TestAppBrand::getOAuth2ClientId() const { return text("oauth2ClientId"); }
QString TestAppBrand::getOAuth2ClientSecret() const { return text("oauth2ClientSecret"); }
QString TestAppBrand::getOAuth2RedirectUri() const { return text("oauth2RedirectUri"); }
QString TestAppBrand::getOAuth2Scope() const { return text("oauth2Scope"); }
QString TestAppBrand::getOAuth2ExtraAuthorizationQuery() const { return text("oauth2ExtraAuthorizationQuery"); }
bool TestAppBrand::isOAuth2BasicAuthEnabled() const { return m_values.value("oauth2BasicAuth").toBool(); }
bool TestAppBrand::isOAuth2NonceEnabled() const { return m_values.value("oauth2Nonce").toBool(); }
QStringList TestAppBrand::getOAuth2KeyIds() const { return m_values.value("oauth2KeyIds").toStringList(); }
QStringList TestAppBrand::getOAuth2PublicKeys() const { return m_values.value("oauth2PublicKeys").toStringList(); }
QString TestAppBrand::getLogoPicture() const { return text("logoPicture"); }
QString TestAppBrand::getAppIconPicture() const { return text("appIconPicture"); }
QString TestAppBrand::getLoginLogoPicture() const { return text("loginLogoPicture"); }
QString TestAppBrand::getEmailPicture() const { return text("emailPicture"); }
QString TestAppBrand::getVerifyEmailPicture() const { return text("verifyEmailPicture"); }
QString TestAppBrand::getUpdatePublicKey() const { return text("updatePublicKey"); }
QString TestAppBrand::getOAuth2Issuer() const
{
    const QString issuer = text("oauth2Issuer");
    // The qualified call runs the base class's own version; an unqualified one would come back
    // here and recurse without end.
    return issuer.isEmpty() ? BrandingInterface::getOAuth2Issuer() : issuer;
}
QString TestAppBrand::getFirstWizardPagePicture() const { return text("firstWizardPagePicture"); }
QString TestAppBrand::getSecondWizardPagePicture() const { return text("secondWizardPagePicture"); }
QString TestAppBrand::getRootFolderWizardPagePicture() const { return text("rootFolderWizardPagePicture"); }
QString TestAppBrand::getWatchFolderWizardPagePicture() const { return text("watchFolderWizardPagePicture"); }
