#pragma once

#include <cstdint>

namespace Corvane {

// Server validation status of an uploaded file ("validation_status" field), reported by the
// server as one letter: V 0 scanning, U 1 uploaded, C 2 copyrighted, I 3 illicit, X 4 infected,
// A 5 not yet validated, F 6 failed; -1 for anything else. Used by number.
enum UploadStatus : int32_t {};

} // namespace Corvane
