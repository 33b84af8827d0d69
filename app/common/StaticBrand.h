#pragma once

#include "app/common/BrandingInterface.h"

// A brand whose values are given up front. Stands in where no branding plug-in is loaded.
class StaticBrand : public BrandingInterface
{
public:
    struct Values
    {
        QString organizationName;
        QString appName;
        QString appAsciiName;
        QString authType = QStringLiteral("sapi");
    };

    explicit StaticBrand(Values values)
        : m_values(std::move(values))
    {
    }

    QString getOrganizationName() const override { return m_values.organizationName; }
    QString getAppName() const override { return m_values.appName; }
    QString getAppAsciiName() const override { return m_values.appAsciiName; }
    QString getAuthType() const override { return m_values.authType; }

private:
    Values m_values;
};
