#include "widgets/dialogs/ErrorMessageBox.h"

ErrorMessageBox::ErrorMessageBox(const BrandingInterface *brand, const QString &text, const QString &buttonText,
                                 QWidget *parent)
    : MsgBox(QMessageBox::Critical, brand, text, buttonText, QString(), parent)
{
}
