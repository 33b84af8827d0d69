#pragma once

#include <QObject>

#include <atomic>

// Starts one external program with a fixed argument list, watches it until it exits, and reports
// the start, the exit code, a kill and a failed watch as signals. The signals come from a
// watching thread, never from the caller's: receivers connect with automatic or queued
// connections.
class ProcessRunner : public QObject
{
    Q_OBJECT

public:
    enum RunnerState {
        Invalid = 0, // nothing can be started: no file at the path when the runner was made
        Ready = 1,
        Running = 2, // started, its end not reported yet
    };

    ~ProcessRunner() override = default;

    // Accepted only when Ready; returns before the child exists.
    virtual bool exec() = 0;
    // Starts the child without watching it; the runner stays Running for good.
    virtual bool execDetached() = 0;
    // Asks a running child to terminate; its end is still reported.
    virtual void kill() = 0;
    virtual int getState() const { return m_state; }
    virtual bool isProcessRunning() const { return m_state == Running; }

signals:
    void processStarted();
    // The child exited with this code (0-255).
    void processEnded(int status);
    void processKilled();
    // The child could not be started or watched, or it was ended by a signal: there is no exit
    // code to report.
    void processAborted();

protected:
    std::atomic<int> m_state{Ready};
};
