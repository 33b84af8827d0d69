#pragma once

#include <QObject>

#include <mutex>

class ClientConfig;

// Turns a cancel request (from another engine, or the tray's TERM signal) into the
// configuration's abort flag, which the running refresh polls, and ends the refresh's requests in
// flight at once: a cancel never waits for the server.
class CancelRefreshHandler : public QObject
{
    Q_OBJECT

public:
    // The configuration may be null; it must outlive the handler.
    explicit CancelRefreshHandler(ClientConfig *config, QObject *parent = nullptr);

public slots:
    void cancelRefresh();

signals:
    // Once, when the flag is set.
    void cancelled();

private:
    std::mutex m_mutex;
    ClientConfig *m_config;
};
