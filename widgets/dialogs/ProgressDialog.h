#pragma once

#include <QProgressDialog>

// A busy indicator: an indeterminate bar, no cancel button, and Escape does not dismiss it.
class ProgressDialog : public QProgressDialog
{
    Q_OBJECT

public:
    explicit ProgressDialog(QWidget *parent = nullptr);

    // Also fits the dialog's width to the text.
    void setLabelText(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
