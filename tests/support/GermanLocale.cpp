#include "support/GermanLocale.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>
#include <locale.h>

namespace {

bool usable(const char *name)
{
    const locale_t locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (!locale)
        return false;
    freelocale(locale);
    return true;
}

} // namespace

std::string germanLocaleName()
{
    const char *name = "de_DE.UTF-8";
    if (usable(name))
        return name;
    if (QStandardPaths::findExecutable("localedef").isEmpty())
        return {};
    const QString folder = QDir::homePath() + "/locales";
    QDir().mkpath(folder);
    QProcess::execute("localedef", {"-i", "de_DE", "-f", "UTF-8", folder + "/" + name});
    // Checked on disk: glibc's newlocale leaks its search path once LOCPATH is set, which the
    // leak checker of the sanitizer build would report.
    if (!QFile::exists(folder + "/" + name + "/LC_TIME"))
        return {};
    setenv("LOCPATH", QFile::encodeName(folder).constData(), 1);
    return name;
}
