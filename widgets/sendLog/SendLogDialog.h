#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <QString>

#include <memory>

class BrandingInterface;
class ClickableLabel;
class ClientConfig;
class QAbstractButton;
class QCheckBox;
class QDialogButtonBox;
class QPlainTextEdit;
class QPushButton;

// Shows the current log files and sends the logs folder to the server. Ten clicks on the prompt
// reveal the debug-mode switch.
class SendLogDialog : public QDialog
{
    Q_OBJECT

public:
    SendLogDialog(const BrandingInterface *brand, ClientConfig *config, QWidget *parent = nullptr);
    ~SendLogDialog() override;

    // Reads the logs on a worker thread; the view and the send button wait for it.
    void loadLogs();
    void translateUI();

public slots:
    void logLoaded();
    void sendLog();
    void promptLabelClicked();
    void debugModeClicked(bool enabled);

private:
    ClickableLabel *m_promptLabel;
    QPlainTextEdit *m_logTextEdit;
    QCheckBox *m_debugModeCheckBox;
    QDialogButtonBox *m_buttonBox;
    std::unique_ptr<QFutureWatcher<QString>> m_logWatcher;
    QPushButton *m_sendButton;
    QAbstractButton *m_cancelButton;
    int m_promptClicks = 0;
    ClientConfig *m_config;
    const BrandingInterface *m_brand;
};

// The current log files of the folder, each under a heading line; rotated backups left out.
QString readLogsContent(const QString &folder);
