#pragma once

#include "app/common/BrandLoader.h"
#include "app/common/BrandingInterface.h"

#include <QObject>

#include <memory>

// The sample brand plug-in of the staging tree, loaded once per process.
inline BrandingInterface *testBrand()
{
    static BrandingInterface *loaded = loadBrand(QStringLiteral(SYNC_BUILD_DIR "/stage/PlugIns/brand"));
    return loaded;
}

// A new object of the sample brand that reads the TESTAPP_BRAND_* overrides set now; cast it
// with qobject_cast<BrandingInterface *>.
inline std::unique_ptr<QObject> freshTestBrand()
{
    auto *root = dynamic_cast<QObject *>(testBrand());
    return std::unique_ptr<QObject>(root ? root->metaObject()->newInstance() : nullptr);
}
