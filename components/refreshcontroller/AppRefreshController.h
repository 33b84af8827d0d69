#pragma once

#include "common/event/SyncStatusEvent.h"

#include <QObject>
#include <QString>

#include <memory>
#include <mutex>

class ClientConfig;
class ProcessRunner;

// The only place where the tray application starts and stops the engine: one engine run per
// refresh, cancelled by the TERM signal (to this run alone), and after some results the contacts
// program, whose code is merged with the engine's.
class AppRefreshController : public QObject
{
    Q_OBJECT

public:
    explicit AppRefreshController(ClientConfig &config, QObject *parent = nullptr);
    ~AppRefreshController() override;

    void setupFileSystemSync(const QString &path);
    void setupContactsSync(const QString &path);

    void startRefresh();
    void cancelRefresh();
    bool isRefreshRunning() const;

    // Whether the contacts program runs after an engine run that ended with this status.
    static bool chainsContacts(int status);
    // The status of a refresh whose engine ended with engineStatus and contacts with contactsStatus.
    static int mergeStatuses(int engineStatus, int contactsStatus);

public slots:
    void onFileSystemRefreshCompleted(int exitCode);
    void onRefreshCompleted(int exitCode);
    void onEngineAborted();

signals:
    void refreshStarted();
    void refreshCompleted(int exitStatus);
    void refreshCanceled();
    void refreshAborted();

private:
    void wire(ProcessRunner &runner, bool reportStart, bool engine);

    std::unique_ptr<ProcessRunner> m_engineRunner;
    std::unique_ptr<ProcessRunner> m_contactsRunner;
    std::mutex m_mutex;
    int m_engineStatus = Corvane::SyncStatusEvent::Success;
    // This run's engine was asked to cancel.
    bool m_cancelAsked = false;
    ClientConfig &m_config;
};
