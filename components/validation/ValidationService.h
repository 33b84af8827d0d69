#pragma once

#include <QObject>

// Stand-in for the upload validation service: it only keeps whether it runs, until the real
// service comes behind these operations and signals.
class ValidationService : public QObject
{
    Q_OBJECT

public:
    explicit ValidationService(int intervalSeconds, QObject *parent = nullptr);

    void start() { m_running = true; }
    void stop() { m_running = false; }
    bool isRunning() const { return m_running; }

signals:
    void logoutRequest();

private:
    bool m_running = false;
};
