#pragma once

#include "widgets/dialogs/MsgBox.h"

// A message box with the critical icon and one button.
class ErrorMessageBox : public MsgBox
{
    Q_OBJECT

public:
    ErrorMessageBox(const BrandingInterface *brand, const QString &text, const QString &buttonText,
                    QWidget *parent = nullptr);
};
