/*
 * Shows the log files as text and uploads their folder when the user asks. The constructor reads
 * nothing: the owner calls loadLogs, which reads on the global thread pool, and the watcher brings
 * the text back to logLoaded on the dialog's thread. The send button stays off in between. Sending
 * runs as a job under a ServerWait, and a shared flag carries its outcome. Clicks on the prompt
 * are counted to reveal a check box that writes the debug setting to the configuration.
 */
#include "widgets/sendLog/SendLogDialog.h"

#include "app/common/AppConfig.h"
#include "app/common/BrandingInterface.h"
#include "common/client/ClientConfig.h"
#include "components/utils/LocalizableStrings.h"
#include "components/utils/UiText.h"
#include "widgets/dialogs/ClickableLabel.h"
#include "widgets/dialogs/ErrorMessageBox.h"
#include "widgets/dialogs/ServerWait.h"
#include "widgets/sendLog/LogSender.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextStream>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent>

// Runs on a pool thread, so it works only with its argument and locals and touches no widget.
QString readLogsContent(const QString &folder)
{
    QString text;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files)) {
        // Numbered backups of the log rotation.
        if (name.contains('_'))
            continue;
        QFile file(dir.filePath(name));
        // A file that cannot be opened is left out with its heading; the others are still shown.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        text += "**** " + name + "****\n";
        QTextStream stream(&file);
        QString line;
        // Lines arrive without their line end. Adding one to each keeps the next heading on its
        // own line even if a file ends without a line break.
        while (stream.readLineInto(&line))
            text += line + "\n";
    }
    return text;
}

SendLogDialog::SendLogDialog(const BrandingInterface *brand, ClientConfig *config, QWidget *parent)
    : QDialog(parent)
    , m_logWatcher(std::make_unique<QFutureWatcher<QString>>())
    , m_config(config)
    , m_brand(brand)
{
    setObjectName("SendLogDialog");
    resize(600, 460);
    auto *layout = new QVBoxLayout(this);
    m_promptLabel = new ClickableLabel(this);
    m_promptLabel->setObjectName("m_promptLabel");
    m_logTextEdit = new QPlainTextEdit(this);
    m_logTextEdit->setObjectName("m_logTextEdit");
    m_logTextEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_logTextEdit->setReadOnly(true);
    m_debugModeCheckBox = new QCheckBox("Debug Mode", this);
    m_debugModeCheckBox->setObjectName("m_debugModeCheckBox");
    m_buttonBox = new QDialogButtonBox(Qt::Horizontal, this);
    m_buttonBox->setObjectName("m_buttonBox");
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *lastRow = new QHBoxLayout;
    lastRow->addWidget(m_debugModeCheckBox);
    lastRow->addWidget(m_buttonBox);
    layout->addWidget(m_promptLabel);
    layout->addWidget(m_logTextEdit);
    layout->addLayout(lastRow);

    setWindowFlags((windowFlags() & ~(Qt::WindowContextHelpButtonHint | Qt::WindowMaximizeButtonHint))
                   | Qt::CustomizeWindowHint);
    if (m_brand) {
        setWindowIcon(brandPicture(m_brand->getAppIconPicture()));
        setWindowTitle(m_brand->getAppName());
    }
    // Named before they join the box, which polishes them: the style rules select them by name.
    m_sendButton = new QPushButton(this);
    m_sendButton->setObjectName("m_sendButton");
    m_buttonBox->addButton(m_sendButton, QDialogButtonBox::AcceptRole);
    m_cancelButton = new QPushButton(this);
    m_cancelButton->setObjectName("m_cancelButton");
    m_buttonBox->addButton(m_cancelButton, QDialogButtonBox::RejectRole);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &SendLogDialog::sendLog);
    connect(m_logWatcher.get(), &QFutureWatcher<QString>::finished, this, &SendLogDialog::logLoaded);
    connect(m_promptLabel, &ClickableLabel::clicked, this, &SendLogDialog::promptLabelClicked);
    m_promptLabel->setCursor(Qt::ArrowCursor);
    m_debugModeCheckBox->hide();
    // Set while the box is hidden, so it shows the current setting once revealed. Without a
    // configuration it stays unticked.
    m_debugModeCheckBox->setChecked(m_config && m_config->isDebugMode());
    // Comes last, as it writes to the label and both buttons and extends the window title set
    // above.
    translateUI();
}

SendLogDialog::~SendLogDialog()
{
    // The reading task must not outlive the watcher it reports to.
    m_logWatcher->waitForFinished();
}

void SendLogDialog::translateUI()
{
    // The suffix is added to the title already there, so the application name must be set first:
    // "App" becomes "App - " and the dialog's title.
    setWindowTitle(windowTitle() + " - " + QObject::tr(LocalizableStrings::SENDLOG_DIALOG_TITLE));
    m_promptLabel->setText(QObject::tr(LocalizableStrings::SENDLOG_DIALOG_CONFIRM));
    m_sendButton->setText(QObject::tr(LocalizableStrings::SENDLOG_DIALOG_SEND));
    m_cancelButton->setText(QObject::tr(LocalizableStrings::CANCEL));
}

void SendLogDialog::loadLogs()
{
    m_logTextEdit->clear();
    m_logTextEdit->appendPlainText(QObject::tr(LocalizableStrings::SENDLOG_DIALOG_READING));
    m_logTextEdit->setEnabled(false);
    m_sendButton->setEnabled(false);
    const QString folder = QString::fromStdString(AppConfig::getLogsFolder(m_brand));
    // The folder is worked out here and passed as a value, so the task needs nothing from the
    // dialog. The constructor has connected the watcher already, so the end of even a very short
    // task is noticed.
    m_logWatcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), readLogsContent, folder));
}

void SendLogDialog::logLoaded()
{
    m_logTextEdit->clear();
    // The watcher has finished, so result does not block. The text replaces the notice put there
    // by loadLogs.
    m_logTextEdit->appendPlainText(m_logWatcher->result());
    m_logTextEdit->setEnabled(true);
    // The newest lines are the ones a person looks for: at the end of the text.
    m_logTextEdit->moveCursor(QTextCursor::End);
    // Back to the start of the last line, so that a long one does not leave the view scrolled to
    // the right.
    m_logTextEdit->moveCursor(QTextCursor::StartOfLine);
    m_logTextEdit->verticalScrollBar()->setValue(m_logTextEdit->verticalScrollBar()->maximum());
    m_logTextEdit->horizontalScrollBar()->setValue(0);
    m_sendButton->setEnabled(true);
}

void SendLogDialog::sendLog()
{
    ClientConfig *config = m_config;
    const std::string folder = AppConfig::getLogsFolder(m_brand);
    // The job and this method share the flag, so it lives until the later of the two lets go. The
    // job captures no dialog pointer, but the configuration must outlive it.
    auto sent = std::make_shared<bool>(false);
    ServerWait wait;
    // A logout closes the settings this window belongs to: it goes with them, and the upload's
    // outcome is not told.
    connect(&wait, &ServerWait::ended, this, &QDialog::reject);
    const bool answered = wait.exec(
        [config, folder, sent] {
            LogSender sender(*config, folder);
            *sent = sender.sendLog();
        },
        this, QObject::tr(LocalizableStrings::SENDLOG_DIALOG_SENDING));
    // Without an answer the flag says nothing about the upload, so no message is shown.
    if (!answered)
        return;
    if (*sent) {
        InfoMessageBox box(m_brand, QObject::tr(LocalizableStrings::SENDLOG_DIALOG_SENT),
                           QObject::tr(LocalizableStrings::OK_), this);
        box.exec();
        // Only a successful upload closes the dialog; after an error it stays open for another
        // try.
        accept();
    } else {
        ErrorMessageBox box(m_brand, QObject::tr(LocalizableStrings::SENDLOG_DIALOG_ERROR),
                            QObject::tr(LocalizableStrings::OK_), this);
        box.exec();
    }
}

void SendLogDialog::promptLabelClicked()
{
    // The old value is compared: clicks one to nine see 0 to 8 and return, the tenth sees 9 and
    // goes on.
    if (m_promptClicks++ < 9)
        return;
    m_debugModeCheckBox->show();
    // Connected only now, and the prompt is disconnected right after, so further clicks cannot
    // connect the box a second time.
    connect(m_debugModeCheckBox, &QCheckBox::clicked, this, &SendLogDialog::debugModeClicked);
    disconnect(m_promptLabel, &ClickableLabel::clicked, this, &SendLogDialog::promptLabelClicked);
}

void SendLogDialog::debugModeClicked(bool enabled)
{
    if (!m_config)
        return;
    // Applied and saved at once, whether or not a log is sent afterwards.
    m_config->setDebugMode(enabled);
    m_config->save();
}
