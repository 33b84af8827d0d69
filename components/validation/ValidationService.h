#pragma once

#include "common/event/HistoryEvent.h"
#include "common/orvium/OVRequestStatus.h"

#include <QFutureWatcher>
#include <QObject>
#include <QTimer>

#include <memory>

namespace Corvane {
class ValidationStatusHandler;
}

// Asks the server, while uploaded files await its check, how those checks ended: one check per
// interval on the thread pool, the next interval counted from the end of the previous check.
class ValidationService : public QObject
{
    Q_OBJECT

public:
    ValidationService(std::unique_ptr<Corvane::ValidationStatusHandler> handler, int interval,
                      QObject *parent = nullptr);
    ~ValidationService() override;

    // Starts the checks when files await validation.
    void start();
    // Stops them and waits for a running check.
    void stop();
    bool isRunning() const { return m_started; }

public slots:
    void updateItemsStatus();
    void onItemStatusCompleted(Corvane::OVRequestStatus requestStatus);

signals:
    void historyEventReceived(const Corvane::HistoryEvent &event);
    void logoutRequest();

private:
    std::unique_ptr<Corvane::ValidationStatusHandler> m_handler;
    int m_interval;
    QTimer *m_checkTimer;
    bool m_started = false;
    QFutureWatcher<Corvane::OVRequestStatus> m_checkWatcher;
};
