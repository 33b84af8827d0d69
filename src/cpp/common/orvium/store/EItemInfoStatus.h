#pragma once

#include <cstdint>

namespace Corvane {

// Cache status of a record ("status" field). The numbers are stored in the cache database, so
// they never change.
enum EItemInfoStatus : int32_t {
    ItemStatusNone = 0,         // no stored record
    ItemInSync = 1,
    ItemUploading = 4,          // metadata sent, the data upload not yet confirmed
    ItemSyncPending = 5,        // badged as syncing
    ItemStatusUnexpected6 = 6,  // never set; a badge request for it is logged
    ItemOutOfBounds = 8,        // folder refused by the server's count or depth limit, and its items
    ItemLocalOnly = 9,          // not accepted by the server
    ItemFromServer = 10,        // built from a server answer
    ItemStatusUnexpected11 = 11, // never set; a badge request for it is logged
    ItemWrittenLocally = 12,    // downloaded or created locally by the engine
    ItemDisabled = 13,          // left out by selective sync
    ItemExcluded = 15,
    ItemDisabledPending = 16,   // badged as excluded; re-enabled like ItemDisabled
    ItemToDownload = 17,        // to be downloaded again
    ItemInvalidName = 18,       // folder left out for characters not allowed in its name
    ItemDeletedOnServer = 19,   // held by the incoming-changes store
    ItemDeletionSent = 20,      // file deleted here, its deletion on its way to the server
};

} // namespace Corvane
