#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;

// One wizard page of a picture, a bold title and a description, all centred.
class WelcomeWizardPage : public QWidget
{
    Q_OBJECT

public:
    WelcomeWizardPage(const QString &title, const QString &description, const QPixmap &picture,
                      QWidget *parent = nullptr);

private:
    QLabel *m_imgLabel = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_descLabel = nullptr;
};
