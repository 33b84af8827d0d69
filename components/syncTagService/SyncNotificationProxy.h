#pragma once

#include "common/event/HistoryEvent.h"

#include <QObject>
#include <QString>

#include <string>
#include <vector>

// The refresh progress the sync-tag service follows, forwarded from the notify controller.
class SyncNotificationProxy : public QObject
{
    Q_OBJECT

signals:
    void syncStarted(const std::vector<std::string> &changes);
    void itemBegunTransfer(const QString &itemId);
    void itemEndTransfer(const Corvane::HistoryEvent &historyEvent);
    void syncEnded();
    void updateSharedItemAtPath(const QString &itemPath);
    void fullUpdate();
};
