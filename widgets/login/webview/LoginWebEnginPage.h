#pragma once

#include <QWebEnginePage>

// The web login's page: asks the user about an untrusted server certificate. The answer "Ignore"
// holds for every later certificate error of this page; refusing asks the view to close.
class LoginWebEnginPage : public QWebEnginePage
{
    Q_OBJECT

public:
    explicit LoginWebEnginPage(QObject *parent = nullptr);

signals:
    void closeRequest();

protected:
    bool certificateError(const QWebEngineCertificateError &error) override;

private:
    bool m_ignoreCertificateErrors = false;
};
