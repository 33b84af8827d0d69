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

// A message box with the question icon, a yes button (the default) and a no button.
class QuestionMessageBox : public MsgBox
{
    Q_OBJECT

public:
    QuestionMessageBox(const BrandingInterface *brand, const QString &text, const QString &yesText,
                       const QString &noText, QWidget *parent = nullptr);
};

// A message box with the information icon and one button.
class InfoMessageBox : public MsgBox
{
    Q_OBJECT

public:
    InfoMessageBox(const BrandingInterface *brand, const QString &text, const QString &buttonText,
                   QWidget *parent = nullptr);
};
