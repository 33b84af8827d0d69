#pragma once

#include "app/common/StaticBrand.h"
#include "tools/testserver/IdentityProvider.h"

#include <string>

namespace testserver {

// The brand of an OAuth2 login against the test identity provider: its pages, the client it
// issues tokens to, and its signing key, so ID tokens are checked as a real brand's would be.
// `serverUrl` is the sync server's, when there is one.
inline StaticBrand::Values identityProviderBrand(const IdentityProvider &provider, const std::string &serverUrl = {})
{
    StaticBrand::Values values;
    values.appName = QStringLiteral("Test App");
    values.authType = QStringLiteral("oauth2");
    if (!serverUrl.empty())
        values.defaultServerUrl = QString::fromStdString(serverUrl);
    values.oauth2AuthorizationUrl = QString::fromStdString(provider.authorizationUrl());
    values.oauth2TokenUrl = QString::fromStdString(provider.tokenUrl());
    values.oauth2ClientId = QStringLiteral("testapp-desktop");
    values.oauth2ClientSecret = QStringLiteral("s3cret");
    values.oauth2RedirectUri = QString::fromStdString(provider.redirectUri());
    values.oauth2NonceEnabled = true;
    values.oauth2KeyIds = QStringList{QString::fromLatin1(IdentityProvider::kKeyId)};
    values.oauth2PublicKeys = QStringList{QString::fromStdString(provider.publicKey())};
    return values;
}

} // namespace testserver
