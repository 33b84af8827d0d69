#include "widgets/dialogs/MsgBox.h"

#include "app/common/BrandingInterface.h"

#include <QPushButton>

MsgBox::MsgBox(QMessageBox::Icon icon, const BrandingInterface *brand, const QString &text,
               const QString &defaultButtonText, const QString &secondButtonText, QWidget *parent)
    : QMessageBox(parent)
{
    setIcon(icon);
    if (brand)
        setWindowTitle(brand->getAppName());
    setText(text);
    m_defaultButton = addButton(defaultButtonText, QMessageBox::AcceptRole);
    if (!secondButtonText.isEmpty())
        m_secondButton = addButton(secondButtonText, QMessageBox::RejectRole);
    setDefaultButton(m_defaultButton);
    setEscapeButton(m_secondButton ? m_secondButton : m_defaultButton);
}

int MsgBox::exec()
{
    show();
    raise();
    activateWindow();
    return QMessageBox::exec();
}

bool MsgBox::defaultButtonClicked() const
{
    return clickedButton() == m_defaultButton;
}
