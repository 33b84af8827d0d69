/*
 * Holds one fixed table that ties each reason for leaving an item out to the engine's word and the
 * tray's texts, and searches it from the top by word or by value. The message readers go from word
 * to reason, the notify controller from reason to texts. The texts are untranslated sources: the
 * caller translates them and fills in the placeholders.
 */
#include "components/notifycontroller/ExcludedReasons.h"

#include "components/utils/LocalizableStrings.h"

namespace {

using S = LocalizableStrings;

// Columns in the order of the ExcludedReason fields: reason, word, list text, item balloon, folder
// balloon, balloonWhenAdded. A new reason needs a row of its own; without it the word is not
// recognised, the list shows the general text and no balloon appears.
const ExcludedReason reasons[] = {
    {Corvane::InvalidChar, "InvalidChar", S::NOT_SYNCED_INVALID_CHARS, S::ERROR_CLIENT_FILE_INVALID,
     S::ERROR_CLIENT_FOLDER_INVALID, true},
    {Corvane::InvalidPermissions, "InvalidPermissions", S::NOT_SYNCED_PERMISSIONS,
     S::ERROR_CLIENT_ITEM_INSUFFICIENT_PERMISSIONS, S::ERROR_CLIENT_ITEM_INSUFFICIENT_PERMISSIONS, true},
    {Corvane::MovedSharedFolder, "MovedSharedFolder", nullptr, S::ERROR_CLIENT_SHARED_FOLDER_MOVE,
     S::ERROR_CLIENT_SHARED_FOLDER_MOVE, true},
    {Corvane::InvalidCharPath, "InvalidCharPath", S::NOT_SYNCED_INVALID_CHARS_PATH, S::ERROR_CLIENT_FILE_INVALID,
     S::ERROR_CLIENT_FOLDER_INVALID, false},
    {Corvane::LinkOutsideRoot, "LinkOutsideRoot", S::NOT_SYNCED_LINK_OUTSIDE, S::ERROR_CLIENT_LINK_OUTSIDE,
     S::ERROR_CLIENT_LINK_OUTSIDE, true},
    {Corvane::NameTooLong, "NameTooLong", S::NOT_SYNCED_NAME_TOO_LONG, S::ERROR_CLIENT_NAME_TOO_LONG,
     S::ERROR_CLIENT_NAME_TOO_LONG, true},
    {Corvane::PathTooLong, "PathTooLong", S::NOT_SYNCED_PATH_TOO_LONG, S::ERROR_CLIENT_PATH_TOO_LONG,
     S::ERROR_CLIENT_PATH_TOO_LONG, true},
    {Corvane::InvalidSize, "InvalidSize", S::NOT_SYNCED_INVALID_SIZE, S::ERROR_CLIENT_INVALID_SIZE,
     S::ERROR_CLIENT_INVALID_SIZE, true},
    {Corvane::LinkInPlace, "LinkInPlace", S::NOT_SYNCED_LINK_IN_PLACE, S::ERROR_CLIENT_LINK_IN_PLACE,
     S::ERROR_CLIENT_LINK_IN_PLACE, true},
    {Corvane::Unreadable, "Unreadable", S::NOT_SYNCED_UNREADABLE, S::ERROR_CLIENT_UNREADABLE, S::ERROR_CLIENT_UNREADABLE,
     true},
    {Corvane::Link, "Link", S::NOT_SYNCED_LINK, S::ERROR_CLIENT_LINK, S::ERROR_CLIENT_LINK, true},
    {Corvane::ExcludedType, "ExcludedType", S::NOT_SYNCED_TYPE, S::ERROR_CLIENT_TYPE, S::ERROR_CLIENT_TYPE, true},
    {Corvane::TooLarge, "TooLarge", S::NOT_SYNCED_TOO_LARGE, S::ERROR_CLIENT_TOO_LARGE, S::ERROR_CLIENT_TOO_LARGE, true},
    {Corvane::EmptyFile, "EmptyFile", S::NOT_SYNCED_EMPTY, S::ERROR_CLIENT_EMPTY, S::ERROR_CLIENT_EMPTY, true},
    {Corvane::NotAFile, "NotAFile", S::NOT_SYNCED_NOT_A_FILE, S::ERROR_CLIENT_NOT_A_FILE, S::ERROR_CLIENT_NOT_A_FILE,
     true},
    {Corvane::ReservedName, "ReservedName", S::NOT_SYNCED_RESERVED_NAME, S::ERROR_CLIENT_RESERVED_NAME,
     S::ERROR_CLIENT_RESERVED_NAME, true},
    {Corvane::HiddenName, "HiddenName", S::NOT_SYNCED_HIDDEN_NAME, S::ERROR_CLIENT_HIDDEN_NAME,
     S::ERROR_CLIENT_HIDDEN_NAME, true},
    {Corvane::NameClash, "NameClash", S::NOT_SYNCED_NAME_CLASH, S::ERROR_CLIENT_NAME_CLASH,
     S::ERROR_CLIENT_NAME_CLASH, true},
    // It passes of itself: listed, but no balloon of its own.
    {Corvane::StillBeingWritten, "StillBeingWritten", S::NOT_SYNCED_STILL_BEING_WRITTEN,
     S::ERROR_CLIENT_STILL_BEING_WRITTEN, S::ERROR_CLIENT_STILL_BEING_WRITTEN, false},
};

} // namespace

// The match is exact, case included. The pointer leads into the static table: it stays valid for
// the whole run and must not be deleted.
const ExcludedReason *excludedReasonByWord(const QString &word)
{
    for (const ExcludedReason &entry : reasons) {
        if (word == QLatin1String(entry.word))
            return &entry;
    }
    return nullptr;
}

// Takes a plain int, so a value outside the table can be asked for and gives nullptr.
const ExcludedReason *excludedReason(int reason)
{
    for (const ExcludedReason &entry : reasons) {
        if (entry.reason == reason)
            return &entry;
    }
    return nullptr;
}

const char *excludedReasonListText(int reason)
{
    const ExcludedReason *entry = excludedReason(reason);
    // The general text serves two cases: a reason without a row, and a row whose list text is
    // nullptr, such as MovedSharedFolder.
    return entry && entry->listText ? entry->listText : LocalizableStrings::NOT_SYNCED_FAILED;
}
