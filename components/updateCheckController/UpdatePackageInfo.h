#pragma once

#include <QMetaType>

#include <string>

// A newer version that has been downloaded and can be installed.
struct UpdatePackageInfo
{
    std::string version;
    std::string packagePath;
};

Q_DECLARE_METATYPE(UpdatePackageInfo)
