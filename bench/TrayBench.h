// The tray's pieces a benchmark drives: the staged brand and a configured user, as the
// application sets them up at start.
#pragma once

#include "app/common/AppConfig.h"
#include "app/common/BrandLoader.h"
#include "app/common/BrandingInterface.h"
#include "common/client/ClientConfig.h"
#include "common/utils/PlatformAdapter.h"

#include <QString>

#include <cstdio>
#include <memory>

struct TrayBench
{
    BrandingInterface *brand = nullptr;
    std::unique_ptr<ClientConfig> config;
};

// A user "bench" whose root folder lies in `home`; exit code 2 or 1 in `failure` when the brand or
// the configuration cannot be had, said on stderr under `program`.
inline TrayBench setUpTrayBench(const char *program, const QString &home, int &failure)
{
    TrayBench bench;
    failure = 0;
    bench.brand = loadBrand(QStringLiteral(SYNC_BUILD_DIR "/stage/PlugIns/brand"));
    if (!bench.brand) {
        std::fprintf(stderr, "%s: no brand plug-in in the staging tree\n", program);
        failure = 2;
        return bench;
    }
    Corvane::PlatformAdapter::init(AppConfig::getAppContext(bench.brand), true);
    bench.config.reset(
        ClientConfig::getInstance(AppConfig::getAppContext(bench.brand), AppConfig::getAuthType(bench.brand)));
    if (!bench.config || !bench.config->setUpUser("bench")) {
        std::fprintf(stderr, "%s: no configuration\n", program);
        failure = 1;
        return bench;
    }
    bench.config->setRootFolderPath((home + "/Test App").toStdString());
    return bench;
}
