/*
 * Runs the browser window as a child process and talks to it in JSON, one object per line.
 * Commands carry a "do" key and go to its standard input; events carry an "on" key and come back
 * on its standard output, where readEvents splits them and handle turns them into signals.
 * Certificate and proxy events are questions, each followed by an "answer" command. Prompts run
 * nested event loops in which this object may be destroyed, hence the QPointer checks.
 */
#include "widgets/login/webview/LoginWebEnginPage.h"

#include "components/utils/LocalizableStrings.h"

#include <easylogging++.h>

#include <QAuthenticator>
#include <QBuffer>
#include <QCoreApplication>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QPointer>
#include <QPushButton>

namespace {

// Returns a reference so that setProgram can assign through it; an empty path means the default
// from program().
QString &programPath()
{
    static QString path;
    return path;
}

// Describes HTTP and SOCKS5 proxies only; other types give an empty object. User name and password
// are not included, as the program asks for them with a "proxy" event.
QJsonObject applicationProxy()
{
    const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    if (proxy.type() != QNetworkProxy::HttpProxy && proxy.type() != QNetworkProxy::Socks5Proxy)
        return {};
    return {{"type", proxy.type() == QNetworkProxy::Socks5Proxy ? "socks5" : "http"},
            {"host", proxy.hostName()},
            {"port", int(proxy.port())}};
}

// Base64 because JSON text cannot carry raw PNG bytes. A null icon gives an empty string.
QString pngOf(const QIcon &icon)
{
    if (icon.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    icon.pixmap(64, 64).save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// URLs travel in their encoded form, so that they arrive exactly as the page has them.
QUrl urlOf(const QJsonObject &event)
{
    return QUrl::fromEncoded(event.value(QLatin1String("url")).toString().toLatin1());
}

} // namespace

// The base gets no parent, so Qt does not delete the page along with the view; m_view only serves
// as parent for prompts.
LoginWebEnginPage::LoginWebEnginPage(QWidget *view, const QString &title, const QIcon &icon)
    : QObject(nullptr)
    , m_view(view)
{
    // Error output goes to this process's own, which keeps standard output free for events.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &LoginWebEnginPage::readEvents);
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A failed start does not emit finished(), so it is reported here. A crash does emit it
        // and is left to the handler below, which avoids signalling windowClosed twice.
        if (error != QProcess::FailedToStart)
            return;
        LOG(ERROR) << "The web login window could not start: " << m_process.errorString().toStdString();
        emit windowClosed();
    });
    connect(&m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [this](int code, QProcess::ExitStatus status) {
                if (m_ending)
                    return;
                LOG(ERROR) << "The web login window ended on its own, " << (status == QProcess::CrashExit ? "crashed" : "exit code ")
                           << (status == QProcess::CrashExit ? std::string() : std::to_string(code));
                emit windowClosed();
            });
    m_process.start(program(), QStringList());
    // start() does not wait for the program, but the process already counts as starting, so
    // command() accepts this first message.
    command({{"do", "setup"}, {"title", title}, {"icon", pngOf(icon)}, {"proxy", applicationProxy()}});
}

LoginWebEnginPage::~LoginWebEnginPage()
{
    // The program ends when its input does; the browser takes its helper processes with it.
    m_ending = true;
    delete m_window;
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel();
    // The wait can emit finished(), which is why m_ending is set beforehand. In the worst case
    // this blocks for 10 and then 5 seconds.
    if (!m_process.waitForFinished(10000)) {
        LOG(ERROR) << "The web login window did not end, killing it";
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// For a tray at "/opt/app/tray" the default is "/opt/app/tray-weblogin". The constructor reads the
// path, so setProgram affects only pages created later.
QString LoginWebEnginPage::program()
{
    return programPath().isEmpty() ? QCoreApplication::applicationFilePath() + QStringLiteral("-weblogin")
                                   : programPath();
}

void LoginWebEnginPage::setProgram(const QString &path)
{
    programPath() = path;
}

void LoginWebEnginPage::setHttpAcceptLanguage(const QString &language)
{
    command({{"do", "language"}, {"value", language}});
}

void LoginWebEnginPage::load(const QUrl &url)
{
    command({{"do", "load"}, {"url", QString::fromLatin1(url.toEncoded())}});
}

void LoginWebEnginPage::setWindowVisible(bool visible)
{
    command({{"do", visible ? "show" : "hide"}});
}

void LoginWebEnginPage::setBusy(bool busy)
{
    command({{"do", "busy"}, {"on", busy}});
}

// Returns true to go on despite the error. A remembered key looks like "host:443|ab12", with the
// host in lower case so that "Host:443" matches too; another certificate on the same host prompts
// again. Without a key, "Ignore" holds for this one error only.
bool LoginWebEnginPage::certificateError(int code, const QString &description, const QString &host,
                                         const QString &certificate)
{
    // Without both a host and a certificate there is nothing an "Ignore" could be held to.
    const QString ignoredKey =
        host.isEmpty() || certificate.isEmpty() ? QString() : host.toLower() + QLatin1Char('|') + certificate;
    if (!ignoredKey.isEmpty() && m_ignoredCertificates.contains(ignoredKey))
        return true;
    LOG(ERROR) << "Certificate error " << code << ": " << description.toStdString();

    QMessageBox box(QMessageBox::Warning, QString(),
                    QObject::tr(LocalizableStrings::WEB_VIEW_SSL_ERROR) + QLatin1Char('\n') + description,
                    QMessageBox::NoButton, m_view);
    box.setObjectName(QStringLiteral("certificateErrorBox"));
    QPushButton *ignore = box.addButton(QObject::tr(LocalizableStrings::IGNORE_), QMessageBox::YesRole);
    box.addButton(QObject::tr(LocalizableStrings::CANCEL), QMessageBox::NoRole);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
    if (box.clickedButton() == ignore) {
        if (!ignoredKey.isEmpty())
            m_ignoredCertificates.insert(ignoredKey);
        return true;
    }
    emit closeRequest();
    return false;
}

// Messages to a program that is not running are dropped. Compact JSON contains no raw line breaks,
// so the newline marks the end of a message.
void LoginWebEnginPage::command(const QJsonObject &message)
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
}

void LoginWebEnginPage::readEvents()
{
    // A read may end in the middle of a line: "ab\ncd" handles "ab" and keeps "cd" until its
    // newline arrives. Each line is removed before it is handled and the search starts afresh, so
    // a nested call cannot handle it twice.
    m_pending += m_process.readAllStandardOutput();
    for (int end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(m_pending.left(end)).object();
        m_pending.remove(0, end + 1);
        // An event may open a prompt, whose event loop reads the next events.
        QPointer<LoginWebEnginPage> alive(this);
        handle(event);
        if (!alive)
            return;
    }
}

// Events with an unknown name are ignored, and so are lines that are not valid JSON, since they
// parse to an empty object.
void LoginWebEnginPage::handle(const QJsonObject &event)
{
    const QString name = event.value(QLatin1String("on")).toString();
    if (name == QLatin1String("url")) {
        m_url = urlOf(event);
        emit urlChanged(m_url);
    } else if (name == QLatin1String("title")) {
        m_title = event.value(QLatin1String("title")).toString();
        emit titleChanged(m_title);
    } else if (name == QLatin1String("loadStarted")) {
        emit loadStarted();
    } else if (name == QLatin1String("loadFinished")) {
        m_url = urlOf(event);
        emit loadFinished(event.value(QLatin1String("ok")).toBool());
    } else if (name == QLatin1String("certificate")) {
        // The prompt's event loop may see the view, and this page with it, destroyed.
        QPointer<LoginWebEnginPage> alive(this);
        const bool ok = certificateError(event.value(QLatin1String("code")).toInt(),
                                         event.value(QLatin1String("description")).toString(),
                                         event.value(QLatin1String("host")).toString(),
                                         event.value(QLatin1String("certificate")).toString());
        if (!alive)
            return;
        command({{"do", "answer"}, {"ok", ok}});
    } else if (name == QLatin1String("proxy")) {
        QAuthenticator authenticator;
        QPointer<LoginWebEnginPage> alive(this);
        // The authenticator lives on this stack frame, so a receiver must fill it in during the
        // emit, through a direct connection.
        emit proxyAuthenticationRequired(urlOf(event), &authenticator,
                                         event.value(QLatin1String("host")).toString());
        if (!alive)
            return;
        // If both values are still empty, nobody supplied credentials and the answer says so with
        // "ok" false.
        const bool given = !authenticator.user().isEmpty() || !authenticator.password().isEmpty();
        command({{"do", "answer"},
                 {"ok", given},
                 {"user", authenticator.user()},
                 {"password", authenticator.password()}});
    } else if (name == QLatin1String("closed")) {
        emit windowClosed();
    } else if (name == QLatin1String("window")) {
        delete m_window;
        // The id travels as a string because a JSON number is read as a double, which is exact
        // only up to 2^53.
        m_window = QWindow::fromWinId(WId(event.value(QLatin1String("id")).toString().toULongLong()));
        emit windowReady();
    }
}
