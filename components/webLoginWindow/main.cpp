// syncclient-weblogin: the web login's browser window, started by the tray for one login and ended
// with it. The browser (QtWebEngine) cannot be shut down inside a process once started, and with
// its sandbox on its zygote processes would stay as long as the process: so it runs here, never in
// the tray. The tray sends commands and reads the page's events, one JSON object a line on this
// program's standard input and output; the login protocol stays in the tray.
#include <QApplication>
#include <QAuthenticator>
#include <QByteArray>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QPixmap>
#include <QProgressBar>
#include <QSslCertificate>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

void send(const QJsonObject &message)
{
    const QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

// The tray's commands, read as they come; a question to the tray waits for its answer in a nested
// event loop, as a prompt of the page's own would.
class Commands : public QObject
{
public:
    std::function<void(const QJsonObject &)> handle;

    Commands()
        : m_notifier(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { read(); });
    }

    QJsonObject ask(const QJsonObject &question)
    {
        send(question);
        QEventLoop loop;
        m_waiting = &loop;
        m_answer = QJsonObject();
        loop.exec();
        m_waiting = nullptr;
        return m_answer;
    }

private:
    void read()
    {
        char buffer[65536];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            // The tray is done with the window, or gone.
            m_notifier.setEnabled(false);
            if (m_waiting)
                m_waiting->quit();
            QCoreApplication::quit();
            return;
        }
        m_pending.append(buffer, int(got));
        for (int end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
            const QJsonObject message = QJsonDocument::fromJson(m_pending.left(end)).object();
            m_pending.remove(0, end + 1);
            if (message.value(QLatin1String("do")).toString() == QLatin1String("answer")) {
                m_answer = message;
                if (m_waiting)
                    m_waiting->quit();
            } else if (handle) {
                handle(message);
            }
        }
    }

    QSocketNotifier m_notifier;
    QByteArray m_pending;
    QEventLoop *m_waiting = nullptr;
    QJsonObject m_answer;
};

class Page : public QWebEnginePage
{
public:
    Page(Commands &commands, QObject *parent)
        : QWebEnginePage(parent)
        , m_commands(commands)
    {
    }

protected:
    bool certificateError(const QWebEngineCertificateError &error) override
    {
        // The tray's "Ignore" holds for this host and this certificate only.
        const QList<QSslCertificate> chain = error.certificateChain();
        const QString fingerprint =
            chain.isEmpty() ? QString() : QString::fromLatin1(chain.first().digest(QCryptographicHash::Sha256).toHex());
        return m_commands
            .ask({{"on", "certificate"},
                  {"code", int(error.error())},
                  {"description", error.errorDescription()},
                  {"host", error.url().host() + QLatin1Char(':') + QString::number(error.url().port(443))},
                  {"certificate", fingerprint}})
            .value(QLatin1String("ok"))
            .toBool();
    }

private:
    Commands &m_commands;
};

class Window : public QWidget
{
public:
    explicit Window(Commands &commands)
    {
        setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
        m_view = new QWebEngineView(this);
        auto *page = new Page(commands, m_view);
        m_view->setPage(page);
        m_view->setFixedSize(800, 620);
        auto *progress = new QProgressBar(this);
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
        m_statusBar = new QStatusBar(this);
        m_statusBar->addPermanentWidget(progress);
        m_statusBar->hide();
        m_statusBar->setFixedSize(800, 15);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The window fits the browser, and grows by the status bar while it shows.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addWidget(m_view);
        layout->addWidget(m_statusBar);

        connect(page, &QWebEnginePage::loadStarted, this, [] { send({{"on", "loadStarted"}}); });
        connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            send({{"on", "loadFinished"}, {"ok", ok}, {"url", QString::fromLatin1(m_view->url().toEncoded())}});
        });
        connect(page, &QWebEnginePage::urlChanged, this,
                [](const QUrl &url) { send({{"on", "url"}, {"url", QString::fromLatin1(url.toEncoded())}}); });
        connect(page, &QWebEnginePage::titleChanged, this,
                [](const QString &title) { send({{"on", "title"}, {"title", title}}); });
        connect(page, &QWebEnginePage::proxyAuthenticationRequired, this,
                [&commands](const QUrl &url, QAuthenticator *authenticator, const QString &host) {
                    const QJsonObject answer =
                        commands.ask({{"on", "proxy"}, {"url", QString::fromLatin1(url.toEncoded())}, {"host", host}});
                    if (!answer.value(QLatin1String("ok")).toBool())
                        return;
                    authenticator->setUser(answer.value(QLatin1String("user")).toString());
                    authenticator->setPassword(answer.value(QLatin1String("password")).toString());
                });
    }

    void load(const QUrl &url)
    {
        m_view->page()->profile()->cookieStore()->deleteAllCookies();
        m_view->load(url);
    }
    void setBusy(bool busy) { m_statusBar->setVisible(busy); }

protected:
    // Closing is the tray's to decide: it hears of it and hides the window itself.
    void closeEvent(QCloseEvent *event) override
    {
        send({{"on", "closed"}});
        event->ignore();
    }

private:
    QWebEngineView *m_view = nullptr;
    QStatusBar *m_statusBar = nullptr;
};

void applyProxy(const QJsonObject &proxy)
{
    const QString type = proxy.value(QLatin1String("type")).toString();
    if (type.isEmpty())
        return;
    QNetworkProxy::setApplicationProxy(QNetworkProxy(
        type == QLatin1String("socks5") ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy,
        proxy.value(QLatin1String("host")).toString(), quint16(proxy.value(QLatin1String("port")).toInt())));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    Commands commands;
    std::unique_ptr<Window> window;
    commands.handle = [&](const QJsonObject &message) {
        const QString command = message.value(QLatin1String("do")).toString();
        if (command == QLatin1String("setup")) {
            // The browser reads the proxy when it starts, with the first page.
            applyProxy(message.value(QLatin1String("proxy")).toObject());
            window = std::make_unique<Window>(commands);
            window->setWindowTitle(message.value(QLatin1String("title")).toString());
            QPixmap icon;
            if (icon.loadFromData(QByteArray::fromBase64(message.value(QLatin1String("icon")).toString().toLatin1())))
                window->setWindowIcon(QIcon(icon));
            send({{"on", "window"}, {"id", QString::number(window->winId())}});
            return;
        }
        if (!window)
            return;
        if (command == QLatin1String("language")) {
            QWebEngineProfile::defaultProfile()->setHttpAcceptLanguage(message.value(QLatin1String("value")).toString());
        } else if (command == QLatin1String("load")) {
            window->load(QUrl::fromEncoded(message.value(QLatin1String("url")).toString().toLatin1()));
        } else if (command == QLatin1String("show")) {
            window->show();
            window->raise();
            window->activateWindow();
        } else if (command == QLatin1String("hide")) {
            window->hide();
        } else if (command == QLatin1String("busy")) {
            window->setBusy(message.value(QLatin1String("on")).toBool());
        }
    };
    const int result = app.exec();
    window.reset();
    return result;
}
