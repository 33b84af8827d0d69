#pragma once

#include <QObject>

// Stand-in for the terms-of-use dialog: show logs that the dialog is not built yet and counts the
// requests; the real dialog comes behind the same slot and signals.
class TermsAndConditionsDialog : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    int shownCount() const { return m_shown; }

public slots:
    void show();
    void close() {}

signals:
    void termsAndConditionsAccepted();
    void requestRejected();
    void logoutRequest();

private:
    int m_shown = 0;
};
