/*
 * Declares the plug-in class that gives the application the sample brand's names, addresses,
 * colours, pictures and feature switches. Q_PLUGIN_METADATA makes it the root object of the
 * plug-in library, which is why it needs a constructor without arguments, and Q_INTERFACES lets
 * qobject_cast reach its BrandingInterface side. The getters are const and leave the map of values
 * as the constructor filled it, so changed overrides show only in a new object.
 */
#pragma once

#include "app/common/BrandingInterface.h"

#include <QObject>
#include <QVariantMap>

// The sample brand "Test App". Its values are fixed here; for tests and local runs any of them
// can be replaced, by key, from a JSON object in the file named by TESTAPP_BRAND_FILE and then
// from environment variables TESTAPP_BRAND_<KEY> (the key in upper case, words split by "_").
// The values are read once, when the object is made.
class TestAppBrand : public QObject, public BrandingInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID BrandingInterface_iid)
    Q_INTERFACES(BrandingInterface)

public:
    // Invokable so that a test can make a fresh object after changing the overrides.
    Q_INVOKABLE TestAppBrand();

    // To add a configurable value, add its default to the map together with the getter: overrides
    // work only for keys that have a default, and the default's type decides what they may hold.
    QString getOrganizationName() const override;
    QString getDownloadUrl() const override;
    QString getAppName() const override;
    QString getAppAsciiName() const override;
    QString getVersion() const override;
    QString getBuildLabel() const override;
    QString getDefaultServerUrl() const override;
    QStringList getSupportedLanguages() const override;
    QString getPreferredLanguage() const override;
    QString getFallbackLanguage() const override;
    // At least 1, whatever the overrides say; smaller numbers are refused while the map is filled.
    int getRemoteChangesPollInterval() const override;
    QString getAuthType() const override;
    QString getMainColor() const override;
    bool isGenericErrorShown() const override;
    bool isContactsSyncEnabled() const override;
    bool isEmailStepEnabled() const override;
    bool isSecondEmailStepEnabled() const override;
    // The pictures from here to getFileTypePicture() are resource paths that overrides cannot
    // change; the wizard pictures after it can be replaced by key.
    QString getOnlineTrayIconPicture() const override;
    QString getOfflineTrayIconPicture() const override;
    QString getWarningTrayIconPicture() const override;
    QString getSyncingTrayIconPicture() const override;
    QString getSyncDisabledTrayIconPicture() const override;
    QString getOfflineSyncDisabledTrayIconPicture() const override;
    QString getDriveUnavailableTrayIconPicture() const override;
    QString getGracePeriodTrayIconPicture() const override;
    QString getOpenDriveButtonPicture() const override;
    QString getSettingsButtonPicture() const override;
    QString getContactsButtonPicture() const override;
    QString getWebSiteButtonPicture() const override;
    QString getRefreshButtonPicture() const override;
    QString getGetLinkButtonPicture() const override;
    QString getActivityAnimationPicture() const override;
    QString getActivityStillPicture() const override;
    QString getFileTypePicture(const QString &suffix) const override;
    QString getFirstWizardPagePicture() const override;
    QString getSecondWizardPagePicture() const override;
    QString getRootFolderWizardPagePicture() const override;
    QString getWatchFolderWizardPagePicture() const override;
    QString getCloudServiceName() const override;
    QString getWebSiteUrl() const override;
    QString getContactsPageUrl() const override;
    QString getNoticeText() const override;
    QString getTermsAndConditionsUrl() const override;
    QString getRegisterAccountUrl() const override;
    QString getForgotCredentialsUrl() const override;
    bool isFullUserNameShown() const override;
    bool isMissingEmailRequested() const override;
    bool isMobileConnectEnabled() const override;
    QString getOAuth2AuthorizationUrl() const override;
    QString getOAuth2TokenUrl() const override;
    QString getOAuth2ClientId() const override;
    QString getOAuth2ClientSecret() const override;
    QString getOAuth2RedirectUri() const override;
    QString getOAuth2Scope() const override;
    QString getOAuth2ExtraAuthorizationQuery() const override;
    bool isOAuth2BasicAuthEnabled() const override;
    bool isOAuth2NonceEnabled() const override;
    QStringList getOAuth2KeyIds() const override;
    QStringList getOAuth2PublicKeys() const override;
    QString getLogoPicture() const override;
    QString getAppIconPicture() const override;
    QString getLoginLogoPicture() const override;
    QString getEmailPicture() const override;
    QString getVerifyEmailPicture() const override;
    QString getUpdatePublicKey() const override;
    // The configured issuer, or the base class's answer while that is empty.
    QString getOAuth2Issuer() const override;

private:
    // Looks up a value that holds text; the key must be one that has a default.
    QString text(const char *key) const;

    // Each value keeps the type of its default through all overrides. The map is written only
    // during construction, so repeated calls of a getter give the same answer.
    QVariantMap m_values;
};
