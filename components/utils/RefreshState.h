#pragma once

#include <QObject>

// The tray application's flag that a refresh is running; windows follow its signals.
class RefreshState : public QObject
{
    Q_OBJECT

public:
    explicit RefreshState(bool running = false, QObject *parent = nullptr);

    bool isRefreshRunning() const { return m_running; }
    // Emits on every call, changed or not.
    void setRefreshRunning(bool running);

signals:
    void refreshStarted();
    void refreshCompleted();

private:
    bool m_running;
};
