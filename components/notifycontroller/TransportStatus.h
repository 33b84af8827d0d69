/*
 * Carries one transfer step of an item from a JSON body; the activities come in begin and end
 * pairs, 0 and 1 for sending, 2 and 3 for receiving.
 */
#pragma once

#include <QJsonObject>
#include <QString>

// The body of a "TRANSPORT_STATUS" message.
class TransportStatus
{
public:
    enum ActivityType { SendDataBegin = 0, DataSent = 1, ReceiveDataBegin = 2, DataReceived = 3 };

    explicit TransportStatus(const QJsonObject &body);
    QString getItemID() const { return m_itemId; }
    qint64 getSize() const { return m_size; }
    // -1 for an unknown word.
    int getActivityType() const { return m_activityType; }
    QString getItemName() const { return m_itemName; }

private:
    QString m_itemId;
    qint64 m_size = 0;
    int m_activityType = -1;
    QString m_itemName;
};
