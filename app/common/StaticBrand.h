/*
 * Implements the brand interface from a plain struct of values instead of a plug-in. The caller
 * fills in Values, moves it into the constructor, and from then on each getter answers from that
 * one stored copy. The issuer is the exception: when left empty it is worked out from the
 * authorisation URL by the base class. Whatever is not overridden here, such as the reserved
 * slots, the tray pictures and the update key, keeps the base class's empty answer.
 */
#pragma once

#include "app/common/BrandingInterface.h"

// A brand whose values are given up front. Stands in where no branding plug-in is loaded.
class StaticBrand : public BrandingInterface
{
public:
    // A caller sets just the fields it cares about: strings and lists without an initialiser start
    // empty, and the rest have the defaults given here. What each value means, and what empty
    // stands for, is told at the matching getter of BrandingInterface.
    struct Values
    {
        // AppConfig makes folders from the organisation and application names, and service names
        // mostly from the ASCII name. Two brands with the same three values would therefore share
        // their folders and sockets.
        QString organizationName;
        QString appName;
        QString appAsciiName;
        // AppConfig::getAuthType checks this text against the known types and falls back to the
        // default type when it is not one of them.
        QString authType = QStringLiteral("sapi");
        QString version = QStringLiteral("1.0.0");
        QString buildLabel;
        QString downloadUrl;
        QString defaultServerUrl;
        QStringList supportedLanguages = {QStringLiteral("en")};
        // Empty means that the brand prefers no language.
        QString preferredLanguage;
        // Nothing ties this to supportedLanguages, so a caller who replaces that list without "en"
        // has to set this field too.
        QString fallbackLanguage = QStringLiteral("en");
        // In seconds, so the default polls once a minute.
        int remoteChangesPollInterval = 60;
        QString mainColor = QStringLiteral("#336699");
        bool genericErrorShown = true;
        bool contactsSyncEnabled = false;
        bool emailStepEnabled = false;
        // Matters only while emailStepEnabled is false.
        bool secondEmailStepEnabled = false;
        QString cloudServiceName;
        QString webSiteUrl;
        QString contactsPageUrl;
        QString noticeText;
        QString termsAndConditionsUrl;
        QString registerAccountUrl;
        QString forgotCredentialsUrl;
        bool fullUserNameShown = false;
        bool missingEmailRequested = false;
        bool mobileConnectEnabled = false;
        // Also the source of the issuer while oauth2Issuer is empty, so changing the host here
        // changes the "iss" expected of an ID token.
        QString oauth2AuthorizationUrl;
        QString oauth2TokenUrl;
        QString oauth2ClientId;
        QString oauth2ClientSecret;
        QString oauth2RedirectUri;
        QString oauth2Scope;
        QString oauth2ExtraAuthorizationQuery;
        bool oauth2BasicAuthEnabled = false;
        bool oauth2NonceEnabled = false;
        // Entry n here names entry n of oauth2PublicKeys. Add, remove or reorder entries in both
        // lists together.
        QStringList oauth2KeyIds;
        QStringList oauth2PublicKeys;
        // Empty: the origin of the authorisation URL.
        QString oauth2Issuer;
        // Only the five pictures that the interface leaves pure virtual have a field. A brand that
        // needs tray, button or wizard pictures has to override those getters in a class of its
        // own.
        QString logoPicture;
        QString appIconPicture;
        QString loginLogoPicture;
        QString emailPicture;
        QString verifyEmailPicture;
    };

    // Takes the struct by value and moves it, so a temporary is not copied and a caller's own
    // struct stays untouched by the brand. Being explicit, it keeps a Values from turning into a
    // brand unnoticed.
    explicit StaticBrand(Values values)
        : m_values(std::move(values))
    {
    }

    // The getters return by value, so a result outlives the brand; Qt's implicit sharing keeps
    // these copies cheap. The slot numbers come from the base class, so the order of the overrides
    // here is free.
    QString getOrganizationName() const override { return m_values.organizationName; }
    QString getDownloadUrl() const override { return m_values.downloadUrl; }
    QString getAppName() const override { return m_values.appName; }
    QString getAppAsciiName() const override { return m_values.appAsciiName; }
    QString getVersion() const override { return m_values.version; }
    QString getBuildLabel() const override { return m_values.buildLabel; }
    QString getDefaultServerUrl() const override { return m_values.defaultServerUrl; }
    QStringList getSupportedLanguages() const override { return m_values.supportedLanguages; }
    QString getPreferredLanguage() const override { return m_values.preferredLanguage; }
    QString getFallbackLanguage() const override { return m_values.fallbackLanguage; }
    int getRemoteChangesPollInterval() const override { return m_values.remoteChangesPollInterval; }
    QString getAuthType() const override { return m_values.authType; }
    QString getMainColor() const override { return m_values.mainColor; }
    bool isGenericErrorShown() const override { return m_values.genericErrorShown; }
    bool isContactsSyncEnabled() const override { return m_values.contactsSyncEnabled; }
    bool isEmailStepEnabled() const override { return m_values.emailStepEnabled; }
    bool isSecondEmailStepEnabled() const override { return m_values.secondEmailStepEnabled; }
    QString getCloudServiceName() const override { return m_values.cloudServiceName; }
    QString getWebSiteUrl() const override { return m_values.webSiteUrl; }
    QString getContactsPageUrl() const override { return m_values.contactsPageUrl; }
    QString getNoticeText() const override { return m_values.noticeText; }
    QString getTermsAndConditionsUrl() const override { return m_values.termsAndConditionsUrl; }
    QString getRegisterAccountUrl() const override { return m_values.registerAccountUrl; }
    QString getForgotCredentialsUrl() const override { return m_values.forgotCredentialsUrl; }
    bool isFullUserNameShown() const override { return m_values.fullUserNameShown; }
    bool isMissingEmailRequested() const override { return m_values.missingEmailRequested; }
    bool isMobileConnectEnabled() const override { return m_values.mobileConnectEnabled; }
    QString getOAuth2AuthorizationUrl() const override { return m_values.oauth2AuthorizationUrl; }
    QString getOAuth2TokenUrl() const override { return m_values.oauth2TokenUrl; }
    QString getOAuth2ClientId() const override { return m_values.oauth2ClientId; }
    QString getOAuth2ClientSecret() const override { return m_values.oauth2ClientSecret; }
    QString getOAuth2RedirectUri() const override { return m_values.oauth2RedirectUri; }
    QString getOAuth2Scope() const override { return m_values.oauth2Scope; }
    QString getOAuth2ExtraAuthorizationQuery() const override { return m_values.oauth2ExtraAuthorizationQuery; }
    bool isOAuth2BasicAuthEnabled() const override { return m_values.oauth2BasicAuthEnabled; }
    bool isOAuth2NonceEnabled() const override { return m_values.oauth2NonceEnabled; }
    QStringList getOAuth2KeyIds() const override { return m_values.oauth2KeyIds; }
    QStringList getOAuth2PublicKeys() const override { return m_values.oauth2PublicKeys; }
    QString getLogoPicture() const override { return m_values.logoPicture; }
    QString getAppIconPicture() const override { return m_values.appIconPicture; }
    QString getLoginLogoPicture() const override { return m_values.loginLogoPicture; }
    QString getEmailPicture() const override { return m_values.emailPicture; }
    QString getVerifyEmailPicture() const override { return m_values.verifyEmailPicture; }
    QString getOAuth2Issuer() const override
    {
        return m_values.oauth2Issuer.isEmpty() ? BrandingInterface::getOAuth2Issuer() : m_values.oauth2Issuer;
    }

private:
    // Has no setter, and the getters are const, so reading the brand never changes it.
    Values m_values;
};
