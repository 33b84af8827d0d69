#pragma once

#include <QJsonObject>
#include <QString>

// The body of a "SOURCE_ITEM_EXCLUDED" message. The activity and the reason keep -1 for a word
// they do not know.
class SourceItemExcludedEvent
{
public:
    enum ActivityType { Add = 0, Modify = 1, Delete = 2 };

    explicit SourceItemExcludedEvent(const QJsonObject &body);

    QString itemName;
    QString itemID;
    int activityType = -1;
    int excludedReason = -1; // Corvane::ExcludedItemReasonType
    bool isFolder = false;
};
