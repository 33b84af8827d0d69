#pragma once

namespace Corvane {

// The parse status that every JSON codec writes beside its boolean result. The names give the
// usual meaning; each reader documents which value it writes in which case (some readers write
// 2 or 3 for a malformed error envelope, the quota reader 4 for a text that is not JSON).
enum ESMPStatus : int {
    ESMP_NO_ERROR = 0,          // parsed; with a false result the server sent an error envelope
    ESMP_EMPTY_PARAMETER = 1,   // a required argument was empty
    ESMP_INVALID_JSON = 2,      // the text is not JSON
    ESMP_EMPTY_MESSAGE = 3,     // the text is empty
    ESMP_MISSING_FIELD = 4,     // a required member is missing
    ESMP_SERVER_ERROR = 5,      // the server sent an error envelope
};

} // namespace Corvane
