/*
 * Carries an item's name, id and transfer activity from a JSON body given at construction; there
 * are no setters, so a status is only replaced whole.
 */
#pragma once

#include <QJsonObject>
#include <QString>

// The body of a "SOURCE_ITEM_MODIFICATION" message.
class SourceItemStatus
{
public:
    enum ActivityType { Uploading = 0, Uploaded = 1, Downloading = 2, Downloaded = 3 };

    explicit SourceItemStatus(const QJsonObject &body);
    QString getItemName() const { return m_itemName; }
    QString getItemID() const { return m_itemId; }
    // -1 for an unknown word.
    int getActivityType() const { return m_activityType; }

private:
    QString m_itemName;
    QString m_itemId;
    int m_activityType = -1;
};
