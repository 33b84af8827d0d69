#pragma once

#include <QString>
#include <QStringList>
#include <QtPlugin>

// The values a brand supplies, as the branding plug-in answers them. Plug-ins are called through
// the virtual table, so the order of the getters is part of the contract: after the destructor
// pair (slots 0 and 1) every getter takes the next slot. Slots whose role no caller names yet are
// held by reserved getters, so that the named ones keep their numbers; a plug-in need not
// override those.
class BrandingInterface
{
public:
    virtual ~BrandingInterface() = default;

    // Slot 2: folder, service and Qt organisation names.
    virtual QString getOrganizationName() const = 0;
    // Slot 3: the web address offered when an upgrade fails.
    virtual QString getDownloadUrl() const = 0;
    virtual QString reservedSlot04() const { return QString(); }
    virtual QString reservedSlot05() const { return QString(); }
    // Slot 6: folders, banners and the "{APPNAME}" of user texts.
    virtual QString getAppName() const = 0;
    // Slot 7: the application name as it may appear in socket and service names.
    virtual QString getAppAsciiName() const = 0;
    // Slot 8: banners, Qt application version, customer software version.
    virtual QString getVersion() const = 0;
    // Slot 9: banners.
    virtual QString getBuildLabel() const = 0;
    virtual QString reservedSlot10() const { return QString(); }
    virtual QString reservedSlot11() const { return QString(); }
    virtual QString reservedSlot12() const { return QString(); }
    // Slot 13: used when no server URL is configured.
    virtual QString getDefaultServerUrl() const = 0;
    virtual QString reservedSlot14() const { return QString(); }
    virtual QString reservedSlot15() const { return QString(); }
    virtual QString reservedSlot16() const { return QString(); }
    virtual QString reservedSlot17() const { return QString(); }
    // Slot 18: the user-interface languages.
    virtual QStringList getSupportedLanguages() const = 0;
    // Slot 19: empty when the brand prefers none.
    virtual QString getPreferredLanguage() const = 0;
    // Slot 20.
    virtual QString getFallbackLanguage() const = 0;
    virtual QString reservedSlot21() const { return QString(); }
    virtual QString reservedSlot22() const { return QString(); }
    virtual QString reservedSlot23() const { return QString(); }
    virtual QString reservedSlot24() const { return QString(); }
    virtual QString reservedSlot25() const { return QString(); }
    // Slot 26: seconds between two remote-change polls.
    virtual int getRemoteChangesPollInterval() const = 0;
    virtual QString reservedSlot27() const { return QString(); }
    // Slot 28: "sapi" or "oauth2".
    virtual QString getAuthType() const = 0;
    // Slot 29: the main colour of the style sheet, in any form Qt reads as a colour.
    virtual QString getMainColor() const = 0;
    virtual QString reservedSlot30() const { return QString(); }
    virtual QString reservedSlot31() const { return QString(); }
    virtual QString reservedSlot32() const { return QString(); }
    virtual QString reservedSlot33() const { return QString(); }
    virtual QString reservedSlot34() const { return QString(); }
    virtual QString reservedSlot35() const { return QString(); }
    virtual QString reservedSlot36() const { return QString(); }
    virtual QString reservedSlot37() const { return QString(); }
    virtual QString reservedSlot38() const { return QString(); }
    virtual QString reservedSlot39() const { return QString(); }
    virtual QString reservedSlot40() const { return QString(); }
    virtual QString reservedSlot41() const { return QString(); }
    virtual QString reservedSlot42() const { return QString(); }
    virtual QString reservedSlot43() const { return QString(); }
    virtual QString reservedSlot44() const { return QString(); }
    virtual QString reservedSlot45() const { return QString(); }
    virtual QString reservedSlot46() const { return QString(); }
    virtual QString reservedSlot47() const { return QString(); }
    virtual QString reservedSlot48() const { return QString(); }
    virtual QString reservedSlot49() const { return QString(); }
    virtual QString reservedSlot50() const { return QString(); }
    // Slot 51: whether a failed refresh is shown as a failure message.
    virtual bool isGenericErrorShown() const = 0;
    virtual QString reservedSlot52() const { return QString(); }
    virtual QString reservedSlot53() const { return QString(); }
    virtual QString reservedSlot54() const { return QString(); }
    virtual QString reservedSlot55() const { return QString(); }
    virtual QString reservedSlot56() const { return QString(); }
    virtual QString reservedSlot57() const { return QString(); }
    virtual QString reservedSlot58() const { return QString(); }
    virtual QString reservedSlot59() const { return QString(); }
    virtual QString reservedSlot60() const { return QString(); }
    virtual QString reservedSlot61() const { return QString(); }
    virtual QString reservedSlot62() const { return QString(); }
    virtual QString reservedSlot63() const { return QString(); }
    // Slot 64: whether contacts sync is offered.
    virtual bool isContactsSyncEnabled() const = 0;
    // Slot 65: whether the login asks for an e-mail address.
    virtual bool isEmailStepEnabled() const = 0;
    virtual QString reservedSlot66() const { return QString(); }
    // Slot 67: the second e-mail switch, read when the e-mail step is off.
    virtual bool isSecondEmailStepEnabled() const = 0;

    // Values the windows and the web login ask for by role; they follow the numbered slots.
    // The name filled in for "{CLOUDSERVICE}".
    virtual QString getCloudServiceName() const = 0;
    virtual QString getWebSiteUrl() const = 0;
    // May hold "{SERVER_URL}", replaced by the configured server URL.
    virtual QString getContactsPageUrl() const = 0;
    // The about box's notice.
    virtual QString getNoticeText() const = 0;
    // May hold "{SERVER_URL}"; empty skips the terms-of-use check.
    virtual QString getTermsAndConditionsUrl() const = 0;
    // Both may hold "{SERVER_URL}"; empty hides the link.
    virtual QString getRegisterAccountUrl() const = 0;
    virtual QString getForgotCredentialsUrl() const = 0;
    // Whether the account shows the user's full name.
    virtual bool isFullUserNameShown() const = 0;
    // Whether the add-e-mail dialog asks for a missing address (its reject button reads "Cancel").
    virtual bool isMissingEmailRequested() const = 0;
    // Pictures of the tray, its panel and the about box (the logo and application icon are among
    // the pictures below): each a file name that QIcon, QPixmap or
    // (for the animation) QMovie can open, a Qt resource of the plug-in included. Empty means no
    // picture; a brand need not override them.
    virtual QString getOnlineTrayIconPicture() const { return QString(); }
    virtual QString getOfflineTrayIconPicture() const { return QString(); }
    virtual QString getWarningTrayIconPicture() const { return QString(); }
    virtual QString getSyncingTrayIconPicture() const { return QString(); }
    virtual QString getOpenDriveButtonPicture() const { return QString(); }
    virtual QString getSettingsButtonPicture() const { return QString(); }
    virtual QString getContactsButtonPicture() const { return QString(); }
    virtual QString getWebSiteButtonPicture() const { return QString(); }
    virtual QString getRefreshButtonPicture() const { return QString(); }
    virtual QString getGetLinkButtonPicture() const { return QString(); }
    // The running indicator (an animation) and its still picture.
    virtual QString getActivityAnimationPicture() const { return QString(); }
    virtual QString getActivityStillPicture() const { return QString(); }
    // The picture of a file type, by the suffix in lower case ("" for none).
    virtual QString getFileTypePicture(const QString &suffix) const
    {
        Q_UNUSED(suffix)
        return QString();
    }
    // Pictures of the first-run and upgrade wizards' pages.
    virtual QString getFirstWizardPagePicture() const { return QString(); }
    virtual QString getSecondWizardPagePicture() const { return QString(); }
    virtual QString getRootFolderWizardPagePicture() const { return QString(); }
    virtual QString getWatchFolderWizardPagePicture() const { return QString(); }

    // Web login.
    virtual bool isMobileConnectEnabled() const = 0;
    virtual QString getOAuth2AuthorizationUrl() const = 0;
    virtual QString getOAuth2TokenUrl() const = 0;
    virtual QString getOAuth2ClientId() const = 0;
    virtual QString getOAuth2ClientSecret() const = 0;
    virtual QString getOAuth2RedirectUri() const = 0;
    virtual QString getOAuth2Scope() const = 0;
    // Appended to the authorisation query as it stands.
    virtual QString getOAuth2ExtraAuthorizationQuery() const = 0;
    // Whether the token request authenticates the client with "Basic".
    virtual bool isOAuth2BasicAuthEnabled() const = 0;
    // Whether the login sends a nonce and checks it in the ID token.
    virtual bool isOAuth2NonceEnabled() const = 0;
    // The ID-token keys: the two lists match by position.
    virtual QStringList getOAuth2KeyIds() const = 0;
    virtual QStringList getOAuth2PublicKeys() const = 0;
    // Pictures, each as a file path or a Qt resource path of the plug-in; empty for none.
    virtual QString getLogoPicture() const = 0;
    virtual QString getAppIconPicture() const = 0;
    virtual QString getLoginLogoPicture() const = 0;
    virtual QString getEmailPicture() const = 0;
    virtual QString getVerifyEmailPicture() const = 0;

    // The public key (PEM, Ed25519) that signs this brand's update packages. Empty: no package
    // is ever installed.
    virtual QString getUpdatePublicKey() const { return QString(); }
    // The "iss" an ID token must carry; by default the origin of the authorisation URL.
    virtual QString getOAuth2Issuer() const
    {
        const QString url = getOAuth2AuthorizationUrl();
        const int scheme = url.indexOf(QLatin1String("://"));
        if (scheme <= 0)
            return QString();
        const int path = url.indexOf(QLatin1Char('/'), scheme + 3);
        return path < 0 ? url : url.left(path);
    }
    // Tray pictures of the states that have none above; empty takes the offline picture for the
    // sync-disabled states and the warning picture for the others.
    virtual QString getSyncDisabledTrayIconPicture() const { return QString(); }
    virtual QString getOfflineSyncDisabledTrayIconPicture() const { return QString(); }
    virtual QString getDriveUnavailableTrayIconPicture() const { return QString(); }
    virtual QString getGracePeriodTrayIconPicture() const { return QString(); }
};

#define BrandingInterface_iid "org.corvane.BrandingInterface"
Q_DECLARE_INTERFACE(BrandingInterface, BrandingInterface_iid)
