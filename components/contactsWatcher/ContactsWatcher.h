#pragma once

#include <QObject>

#include <memory>
#include <string>

class ContactsWatcherImplInterface;

// Asks for a refresh when the address book changes outside the application, with the same block
// and release rules as local file changes.
class ContactsWatcher : public QObject
{
    Q_OBJECT

public:
    explicit ContactsWatcher(const std::string &serviceName, QObject *parent = nullptr);
    ~ContactsWatcher() override;

    void start();
    void stop();
    void blockRefreshRequests();
    void unblockRefreshRequests();
    bool isBlocked() const { return m_blocked; }
    void discardPendingChanges();

signals:
    void changeDetected();
    void refreshRequest();

private:
    void onChangeDetected();

    std::unique_ptr<ContactsWatcherImplInterface> m_impl;
    bool m_pendingChanges = false;
    bool m_blocked = false;
};
