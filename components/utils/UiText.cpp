/*
 * Translates a source text and then fills in its placeholders, so a translation has to keep them
 * exactly as written, case included.
 */
#include "components/utils/UiText.h"

#include "app/common/BrandingInterface.h"
#include "components/utils/LocalizableStrings.h"

#include <QObject>

QString uiText(const char *source, const BrandingInterface *brand, const std::string &serverUrl)
{
    QString text = QObject::tr(source);
    // Without a brand the two name placeholders stay in the text.
    if (brand) {
        text.replace(QLatin1String("{APPNAME}"), brand->getAppName(), Qt::CaseSensitive);
        text.replace(QLatin1String("{CLOUDSERVICE}"), brand->getCloudServiceName(), Qt::CaseSensitive);
    }
    text.replace(QLatin1String("{SERVER_URL}"), QString::fromStdString(serverUrl), Qt::CaseSensitive);
    return text;
}

QString updateQuestionText(const BrandingInterface *brand, const QString &offeredVersion)
{
    // uiText() leaves both version placeholders alone, so they are filled in here; without a brand
    // the current version becomes empty.
    return uiText(LocalizableStrings::NEW_SOFTWARE_VERSION, brand)
               .replace(QLatin1String("{version}"), offeredVersion)
               .replace(QLatin1String("{current}"), brand ? brand->getVersion() : QString())
           + "\n" + QObject::tr(LocalizableStrings::UPGRADE_NOW);
}

QPixmap brandPicture(const QString &path)
{
    return path.isEmpty() ? QPixmap() : QPixmap(path);
}
