#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class BrandingInterface;
class QTranslator;

// What the tray application's entry sets up before the controller exists: language, layout
// direction, style sheet, and the route of Qt's own messages into the log.

// The preferred language as it is; else the system locale's name or its language part when
// supported; else the fallback (possibly empty).
QString getLanguage(const QStringList &supportedLanguages, const QString &preferredLanguage,
                    const QString &fallbackLanguage);
// Loads "<language>.qm" from the resources' "i18n" folder and installs it; silently nothing when
// there is none.
void handleI18n(QTranslator &translator, const BrandingInterface &brand);
void handleRtl();
// The style sheets "generic.css" and "mac.css" from the resources folder, else the compiled-in
// ones, with the brand's colours put in.
QString buildStyleSheet(const BrandingInterface &brand);
void loadCSS(const BrandingInterface &brand);
void myLogHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
// The installation's resources folder: the executable's folder, up one, "Resources/".
QString resourcesFolder();
