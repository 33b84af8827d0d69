#pragma once

#include <QString>
#include <QtPlugin>

// The values a brand supplies, as the branding plug-in answers them. Only the names that folders
// and local-socket names are built from are declared yet; the plug-in's other getters join this
// interface when the plug-in itself is built.
class BrandingInterface
{
public:
    virtual ~BrandingInterface() = default;

    virtual QString getOrganizationName() const = 0;
    virtual QString getAppName() const = 0;
    // The application name as it may appear in socket and service names.
    virtual QString getAppAsciiName() const = 0;
    // "sapi" or "oauth2".
    virtual QString getAuthType() const = 0;
};

#define BrandingInterface_iid "org.corvane.BrandingInterface"
Q_DECLARE_INTERFACE(BrandingInterface, BrandingInterface_iid)
