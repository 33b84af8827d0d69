#pragma once

#include <QProgressDialog>
#include <QTimer>

// A busy indicator: an indeterminate bar, no cancel button, and Escape does not dismiss it. Over a
// window it stands beside that window, in a frame with the window's title, so the window's words
// stay readable while it waits.
class ProgressDialog : public QProgressDialog
{
    Q_OBJECT

public:
    explicit ProgressDialog(QWidget *parent = nullptr);

    // Also fits the dialog's width to the text.
    void setLabelText(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void placeBesideWindow();
    void checkFraming();

    QTimer m_framingTimer;
    int m_framingChecks = 0;
};
