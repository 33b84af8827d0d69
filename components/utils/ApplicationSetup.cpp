/*
 * Prepares the application's look and language from the brand's values. handleI18n() loads the
 * catalogue and installs two translators; handleRtl() then reads the direction from a translated
 * word, so it has to run afterwards. loadCSS() applies what buildStyleSheet() assembles and needs
 * the QApplication to exist. myLogHandler() has the signature that qInstallMessageHandler()
 * expects.
 */
#include "components/utils/ApplicationSetup.h"

#include "app/common/BrandingInterface.h"

#include <easylogging++.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTranslator>

#include <cstdlib>

// The style sheets are compiled into a static library, where nothing else would pull them in.
static void initResources()
{
    // Q_INIT_RESOURCE must not be used inside a namespace, so this function has to stand outside
    // the anonymous one.
    Q_INIT_RESOURCE(resources);
}

namespace {

// Looks up a text of any context in the QObject context of the translator it is given.
class QObjectContextTranslator : public QTranslator
{
public:
    void setTranslator(const QTranslator *translator) { m_translator = translator; }
    bool isEmpty() const override { return !m_translator || m_translator->isEmpty(); }
    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override
    {
        // A null string tells Qt to go on to the next translator. For the QObject context that is
        // the wrapped translator itself, so asking it here would only repeat the lookup.
        if (!m_translator || !context || qstrcmp(context, "QObject") == 0)
            return QString();
        return m_translator->translate("QObject", sourceText, disambiguation, n);
    }

private:
    const QTranslator *m_translator = nullptr;
};

} // namespace

QString getLanguage(const QStringList &supportedLanguages, const QString &preferredLanguage,
                    const QString &fallbackLanguage)
{
    if (!preferredLanguage.isEmpty())
        return preferredLanguage;
    const QString system = QLocale::system().name();
    if (supportedLanguages.contains(system))
        return system;
    // A system name de_DE that is not supported as a whole is tried again as de.
    const QString language = system.split('_').first();
    if (supportedLanguages.contains(language))
        return language;
    return fallbackLanguage;
}

QString resourcesFolder()
{
    QDir folder(QCoreApplication::applicationDirPath());
    folder.cdUp();
    return folder.absolutePath() + "/Resources/";
}

void handleI18n(QTranslator &translator, const BrandingInterface &brand)
{
    const QString language =
        getLanguage(brand.getSupportedLanguages(), brand.getPreferredLanguage(), brand.getFallbackLanguage());
    if (language.isEmpty())
        return;
    const QString folder = QDir(resourcesFolder() + "i18n").absolutePath();
    if (!translator.load(language, folder) || !QCoreApplication::installTranslator(&translator))
        return;
    // The user-visible texts are translated in the QObject context; a class's own tr() asks its
    // class context, which holds none of them.
    static QObjectContextTranslator fallback;
    // The fallback keeps only a pointer, so the translator passed in must outlive it. Being
    // installed last, it is asked first.
    fallback.setTranslator(&translator);
    QCoreApplication::installTranslator(&fallback);
    LOG(INFO) << "loaded " << language.toStdString() << " localization";
}

void handleRtl()
{
    // With a catalogue whose "OK" is in Arabic or Hebrew script, the layout turns right-to-left;
    // without a catalogue it stays left-to-right.
    const QString ok = QObject::tr("OK");
    QGuiApplication::setLayoutDirection(ok.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

QString buildStyleSheet(const BrandingInterface &brand)
{
    initResources();
    QString sheet;
    for (const char *name : {"generic.css", "mac.css"}) {
        // mac.css is appended after generic.css, so its rules win where both are equally specific.
        // A sheet found neither on disk nor in the resources is skipped.
        QFile file(resourcesFolder() + name);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            file.setFileName(QStringLiteral(":/") + name);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
        }
        sheet += "\n" + QString::fromUtf8(file.readAll());
    }
    if (sheet.isEmpty())
        return sheet;

    const QColor main(brand.getMainColor());
    QColor hover(main), lighter80(main), lighter90(main);
    // Alpha 204, 52 and 25 of 255 are about 80, 20 and 10 percent. HexArgb puts alpha first: main
    // #336699 gives hover #cc336699.
    hover.setAlpha(204);
    lighter80.setAlpha(52);
    lighter90.setAlpha(25);
    sheet.replace("@mainColor", main.name(QColor::HexRgb));
    sheet.replace("@hoverColor", hover.name(QColor::HexArgb));
    sheet.replace("@lighter80Color", lighter80.name(QColor::HexArgb));
    sheet.replace("@lighter90Color", lighter90.name(QColor::HexArgb));
    return sheet;
}

void loadCSS(const BrandingInterface &brand)
{
    const QString sheet = buildStyleSheet(brand);
    if (!sheet.isEmpty())
        qApp->setStyleSheet(sheet);
}

void myLogHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    const std::string text = message.toStdString();
    switch (type) {
    case QtDebugMsg:
        break;
    case QtWarningMsg:
        LOG(WARNING) << text;
        break;
    case QtCriticalMsg:
        LOG(ERROR) << text;
        break;
    case QtFatalMsg:
        LOG(ERROR) << text;
        std::abort();
    case QtInfoMsg:
        LOG(INFO) << text;
        break;
    }
}
