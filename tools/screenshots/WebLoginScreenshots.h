#pragma once

#include <QString>

// The web login window on the sign-in page of an identity provider started for it, and the
// certificate prompt of a page served with a certificate nobody trusts.
bool saveWebLoginScreenshots(const QString &folder);
