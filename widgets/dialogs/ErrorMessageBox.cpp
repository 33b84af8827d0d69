/*
 * Three constructors that differ in the icon they pass to MsgBox, which builds the buttons and
 * does the showing.
 */
#include "widgets/dialogs/ErrorMessageBox.h"

ErrorMessageBox::ErrorMessageBox(const BrandingInterface *brand, const QString &text, const QString &buttonText,
                                 QWidget *parent)
    : MsgBox(QMessageBox::Critical, brand, text, buttonText, parent)
{
}

// Passing two texts picks MsgBox's two-button constructor; yesText goes first and so becomes the
// button that defaultButtonClicked() tests for.
QuestionMessageBox::QuestionMessageBox(const BrandingInterface *brand, const QString &text, const QString &yesText,
                                       const QString &noText, QWidget *parent)
    : MsgBox(QMessageBox::Question, brand, text, yesText, noText, parent)
{
}

InfoMessageBox::InfoMessageBox(const BrandingInterface *brand, const QString &text, const QString &buttonText,
                               QWidget *parent)
    : MsgBox(QMessageBox::Information, brand, text, buttonText, parent)
{
}
