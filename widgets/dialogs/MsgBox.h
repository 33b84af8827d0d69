#pragma once

#include <QMessageBox>

class BrandingInterface;

// The application's message box: titled with the brand's name, one default button and an
// optional second one, always shown raised and active. The style sheet keys the two button looks
// on their object names "m_defaultButton" and "m_noDefaultButton".
class MsgBox : public QMessageBox
{
    Q_OBJECT

public:
    MsgBox(QMessageBox::Icon icon, const BrandingInterface *brand, const QString &text,
           const QString &defaultButtonText, QWidget *parent = nullptr);
    MsgBox(QMessageBox::Icon icon, const BrandingInterface *brand, const QString &text,
           const QString &defaultButtonText, const QString &noDefaultButtonText, QWidget *parent = nullptr);

    void setDefaultButton(const QString &text);
    void setNoDefaultButton(const QString &text);
    // Whether the button that closed the box is the default one.
    bool defaultButtonClicked() const;

    QAbstractButton *defaultButtonWidget() const { return m_defaultButton; }
    QAbstractButton *noDefaultButtonWidget() const { return m_noDefaultButton; }

public slots:
    int exec() override;
    void show();

private:
    void raiseWithoutCloseButtons();

    QAbstractButton *m_defaultButton = nullptr;
    QAbstractButton *m_noDefaultButton = nullptr;
};
