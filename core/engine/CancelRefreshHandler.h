#pragma once

#include <QObject>

#include <mutex>

class ClientConfig;

// Turns a cancel request from another engine into the configuration's abort flag, which the
// running refresh polls.
class CancelRefreshHandler : public QObject
{
    Q_OBJECT

public:
    // The configuration may be null; it must outlive the handler.
    explicit CancelRefreshHandler(ClientConfig *config, QObject *parent = nullptr);

public slots:
    void cancelRefresh();

private:
    std::mutex m_mutex;
    ClientConfig *m_config;
};
