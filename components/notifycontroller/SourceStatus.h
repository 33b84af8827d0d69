/*
 * Carries a source with its status and totals from a JSON body; item count and size are 64-bit, so
 * totals beyond the range of int fit.
 */
#pragma once

#include <QJsonObject>
#include <QString>

// The body of a "REFRESH_SOURCE_STATUS" message.
class SourceStatus
{
public:
    explicit SourceStatus(const QJsonObject &body);
    QString getSource() const { return m_source; }
    int getStatus() const { return m_status; }
    qint64 getTotalItems() const { return m_totalItems; }
    qint64 getTotalSize() const { return m_totalSize; }

private:
    QString m_source;
    int m_status = 0;
    qint64 m_totalItems = 0;
    qint64 m_totalSize = 0;
};
