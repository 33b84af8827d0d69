#pragma once

#include "common/event/ExcludedItemInfo.h"

#include <QString>

// What the tray knows of each reason for an item left out: the engine's word for it, its words in
// the list of items not synced and in its balloon. The one place where a reason becomes words.
struct ExcludedReason
{
    Corvane::ExcludedItemReasonType reason;
    const char *word;
    // The reason in the list; nullptr: the item is never listed.
    const char *listText;
    // The balloon of one item ({itemName}), and of a folder; nullptr: none of its own.
    const char *balloonText;
    const char *folderBalloonText;
    // False: only a change of the item balloons (a folder's content under a name left out does
    // not, the folder says it).
    bool balloonWhenAdded;
};

// nullptr for a word or value the tray does not know.
const ExcludedReason *excludedReasonByWord(const QString &word);
const ExcludedReason *excludedReason(int reason);
// The reason in the list: "could not be synced" for a reason the tray does not know.
const char *excludedReasonListText(int reason);
