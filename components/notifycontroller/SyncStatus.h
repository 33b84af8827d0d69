#pragma once

#include <QJsonObject>

// The body of a "SYNC_PROCESS_STATUS" message: a refresh status.
class SyncStatus
{
public:
    explicit SyncStatus(const QJsonObject &body);
    int getStatus() const { return m_status; }

private:
    int m_status = 0;
};
