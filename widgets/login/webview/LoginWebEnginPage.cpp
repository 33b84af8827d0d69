#include "widgets/login/webview/LoginWebEnginPage.h"

#include "components/utils/LocalizableStrings.h"

#include <easylogging++.h>

#include <QMessageBox>
#include <QPushButton>
#include <QWebEngineCertificateError>
#include <QWebEngineView>

LoginWebEnginPage::LoginWebEnginPage(QObject *parent)
    : QWebEnginePage(parent)
{
}

bool LoginWebEnginPage::certificateError(const QWebEngineCertificateError &error)
{
    if (m_ignoreCertificateErrors)
        return true;
    LOG(ERROR) << "Certificate error " << int(error.error()) << ": " << error.errorDescription().toStdString();

    QMessageBox box(QMessageBox::Warning, QString(),
                    QObject::tr(LocalizableStrings::WEB_VIEW_SSL_ERROR) + QLatin1Char('\n') + error.errorDescription(),
                    QMessageBox::NoButton, view());
    box.setObjectName(QStringLiteral("certificateErrorBox"));
    QPushButton *ignore = box.addButton(QObject::tr(LocalizableStrings::IGNORE_), QMessageBox::YesRole);
    box.addButton(QObject::tr(LocalizableStrings::CANCEL), QMessageBox::NoRole);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
    if (box.clickedButton() == ignore) {
        m_ignoreCertificateErrors = true;
        return true;
    }
    emit closeRequest();
    return false;
}
