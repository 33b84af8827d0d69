#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QUrl>
#include <QWindow>

class QAuthenticator;
class QIcon;
class QJsonObject;
class QWidget;

// The web login's page, shown by the browser window program (syncclient-weblogin) that this
// object starts and ends: the tray never starts the browser itself, so none of its processes
// outlive the login. Passes the page's events on as signals and answers its questions: an
// untrusted server certificate is put to the user ("Ignore" holds for that host and that
// certificate only; refusing asks the view to close).
class LoginWebEnginPage : public QObject
{
    Q_OBJECT

public:
    // The view is the parent of the prompts.
    LoginWebEnginPage(QWidget *view, const QString &title, const QIcon &icon);
    ~LoginWebEnginPage() override;

    // The browser window program; by default the tray's own path followed by "-weblogin".
    static QString program();
    static void setProgram(const QString &path);

    void setHttpAcceptLanguage(const QString &language);
    // Deletes all cookies, then loads the URL.
    void load(const QUrl &url);
    void setWindowVisible(bool visible);
    void setBusy(bool busy);

    QUrl url() const { return m_url; }
    QString title() const { return m_title; }
    // The browser window on the display; null until the program has made it.
    QWindow *window() const { return m_window; }
    qint64 processId() const { return m_process.processId(); }

signals:
    void closeRequest();
    void loadStarted();
    void loadFinished(bool ok);
    void urlChanged(const QUrl &url);
    void titleChanged(const QString &title);
    void proxyAuthenticationRequired(const QUrl &requestUrl, QAuthenticator *authenticator, const QString &proxyHost);
    // The user closed the browser window, or it ended on its own.
    void windowClosed();
    void windowReady();

protected:
    // The host is "name:port", the certificate the SHA-256 fingerprint of the server's own.
    virtual bool certificateError(int code, const QString &description, const QString &host,
                                  const QString &certificate);

private:
    void command(const QJsonObject &message);
    void readEvents();
    void handle(const QJsonObject &event);

    QWidget *m_view = nullptr;
    QProcess m_process;
    QByteArray m_pending;
    QUrl m_url;
    QString m_title;
    QWindow *m_window = nullptr;
    // "host|fingerprint" pairs the user chose to ignore.
    QSet<QString> m_ignoredCertificates;
    bool m_ending = false;
};
