#pragma once

#include <QMessageBox>

class BrandingInterface;

// The application's message box: one default button and an optional second one. exec() brings
// the box to the front before it runs.
class MsgBox : public QMessageBox
{
    Q_OBJECT

public:
    MsgBox(QMessageBox::Icon icon, const BrandingInterface *brand, const QString &text,
           const QString &defaultButtonText, const QString &secondButtonText = QString(),
           QWidget *parent = nullptr);

    int exec() override;
    // Whether the button that closed the box was the default one.
    bool defaultButtonClicked() const;

    QPushButton *defaultButtonWidget() const { return m_defaultButton; }
    QPushButton *secondButtonWidget() const { return m_secondButton; }

private:
    QPushButton *m_defaultButton = nullptr;
    QPushButton *m_secondButton = nullptr;
};
