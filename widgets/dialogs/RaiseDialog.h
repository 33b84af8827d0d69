#pragma once

#include <QDialog>

// The base of the application's non-modal windows: no help or maximise button, and show() brings
// the window to the front.
class RaiseDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RaiseDialog(QWidget *parent = nullptr);

public slots:
    virtual void show();
};
