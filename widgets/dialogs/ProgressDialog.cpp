#include "widgets/dialogs/ProgressDialog.h"

#include <QFontMetrics>
#include <QKeyEvent>

ProgressDialog::ProgressDialog(QWidget *parent)
    : QProgressDialog(parent)
{
    setRange(0, 0);
    setCancelButton(nullptr);
    setWindowModality(Qt::WindowModal);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // The base shows itself after a delay once it has a range; this dialog is shown by its owner.
    reset();
}

void ProgressDialog::setLabelText(const QString &text)
{
    QProgressDialog::setLabelText(text);
    resize(QFontMetrics(font()).horizontalAdvance(text) + 50, height());
}

void ProgressDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QProgressDialog::keyPressEvent(event);
}
