/*
 * Adjusts the window flags once at construction, and makes show() raise and activate the window
 * after QDialog has shown it.
 */
#include "widgets/dialogs/RaiseDialog.h"

RaiseDialog::RaiseDialog(QWidget *parent)
    : QDialog(parent)
{
    Qt::WindowFlags flags = windowFlags();
    flags &= ~(Qt::WindowContextHelpButtonHint | Qt::WindowMaximizeButtonHint);
    flags |= Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint;
    setWindowFlags(flags);
    setModal(false);
}

void RaiseDialog::show()
{
    QDialog::show();
    raise();
    activateWindow();
}
