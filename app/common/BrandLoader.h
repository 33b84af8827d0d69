#pragma once

#include "app/common/BrandingInterface.h"

#include <QString>

// The branding plug-in in the "PlugIns/<folderName>" folder beside the executable's folder;
// null when there is none. The plug-in object lives until the process ends.
BrandingInterface *retrieveBrand(const QString &folderName);

// The first plug-in in the folder (in listing order) that implements the brand interface; null
// when none does.
BrandingInterface *loadBrand(const QString &folderPath);
