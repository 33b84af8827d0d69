#pragma once

#include <QObject>
#include <QString>

// Stand-in for the remote-change poll: it only keeps whether it runs. Changes made on the server
// reach this device with the next refresh that something else asks for, until the real poll comes
// behind these operations and signals.
class RemoteChangesDetectionController : public QObject
{
    Q_OBJECT

public:
    explicit RemoteChangesDetectionController(int intervalSeconds, QObject *parent = nullptr);

    void start() { m_running = true; }
    void stop() { m_running = false; }
    bool isRunning() const { return m_running; }

signals:
    void refreshRequest();
    void pollingFinished();
    void logoutRequest();
    void tAndCRequest();
    void updatedItemAtPath(const QString &path);
    void profileChanged();
    void featureChanged();

private:
    bool m_running = false;
};
