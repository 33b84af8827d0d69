#pragma once

#include <QMessageBox>

class BrandingInterface;
class QPushButton;
class RefreshState;

// Asks whether to cancel the running refresh; on yes asks for the cancel and keeps the user
// waiting until the refresh has really ended, so the caller can then change what it uses.
class CancelRefreshWaitableDialog : public QMessageBox
{
    Q_OBJECT

public:
    CancelRefreshWaitableDialog(const BrandingInterface &brand, const QString &question,
                                const RefreshState &refreshState, QWidget *parent = nullptr);

    bool isAccepted() const { return m_accepted; }
    void setAcceptBtnText(const QString &text);
    void setRejectBtnText(const QString &text);

public slots:
    int exec() override;

signals:
    void refreshCancelRequest();

private:
    const BrandingInterface &m_brand;
    const RefreshState &m_refreshState;
    bool m_accepted = false;
    QPushButton *m_yesButton;
    QPushButton *m_noButton;
};
