#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QTimer>

class ClientConfig;

// Tells whether the server answers: a server poll on the thread pool per tick, a tick skipped while
// the previous poll runs, the answer handled on the main thread. A minimal form: the poll is the
// server information request; the real checker comes with its own issue behind these operations.
class NetworkController : public QObject
{
    Q_OBJECT

public:
    explicit NetworkController(ClientConfig &config, int intervalMs = 60000, QObject *parent = nullptr);
    ~NetworkController() override;

    // Starts the timer; with pollNow also polls at once.
    void start(bool pollNow);
    // Stops the timer; with reset the next answer is reported whatever it is.
    void stop(bool reset);
    bool hasProxyError() const { return m_proxyError; }
    bool isRunning() const { return m_timer.isActive(); }

public slots:
    // Another request reached the server: it is reachable.
    void serverIsAvailable();

signals:
    void networkConnectionStateChanged(bool connected);

private:
    void poll();
    void report(bool connected);

    ClientConfig &m_config;
    QTimer m_timer;
    QFutureWatcher<int> m_watcher;
    int m_known = -1; // -1 unknown, 0 unreachable, 1 reachable
    bool m_proxyError = false;
};
