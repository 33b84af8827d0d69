#pragma once

#include "common/event/ExcludedItemInfo.h"

#include <QJsonObject>
#include <QString>

// The body of a "SOURCE_ITEM_EXCLUDED" message. The activity and the reason keep -1 for a word
// they do not know.
class SourceItemExcludedEvent
{
public:
    explicit SourceItemExcludedEvent(const QJsonObject &body);

    QString itemName;
    QString itemID;
    int activityType = -1; // Corvane::ExcludedActivityType
    int excludedReason = -1; // Corvane::ExcludedItemReasonType
    bool isFolder = false;
};
