// screenshots OUTPUT_FOLDER
//
// Builds each window of the tray application with the sample brand's style sheet, as a person
// would see it, and saves a PNG of each into the folder: for reviewing the user interface without
// a desktop. Runs on any Qt platform (offscreen by default).
#include "app/common/BrandLoader.h"
#include "app/common/BrandingInterface.h"
#include "components/utils/ApplicationSetup.h"
#include "components/utils/LocalizableStrings.h"
#include "widgets/dialogs/ProgressDialog.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

bool save(QWidget &window, const QString &folder, const QString &name)
{
    window.show();
    QApplication::processEvents();
    const QString path = folder + "/" + name + ".png";
    const bool saved = window.grab().save(path);
    std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
    window.close();
    return saved;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    BrandingInterface *brand = retrieveBrand(QStringLiteral("brand"));
    if (!brand) {
        std::fprintf(stderr, "screenshots: no brand plug-in beside the program\n");
        return 2;
    }
    QCoreApplication::setApplicationName(brand->getAppName());
    loadCSS(*brand);

    bool ok = true;
    {
        ProgressDialog dialog;
        dialog.setLabelText(QStringLiteral("Cancelling the refresh, please wait..."));
        ok = save(dialog, folder, "progress-dialog") && ok;
    }
    for (const auto &[name, text] : {std::pair{"no-system-tray", LocalizableStrings::NO_SYSTEM_TRAY},
                                     std::pair{"no-branding-plugin", LocalizableStrings::NO_BRANDING_PLUGIN}}) {
        QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), QObject::tr(text), QMessageBox::Ok);
        ok = save(box, folder, name) && ok;
    }
    return ok ? 0 : 1;
}
