#pragma once

#include "common/orvium/OVRequestStatus.h"

#include <string>

namespace Sync {

// One change whose action failed without ending the refresh; it comes back next time.
struct ErrorItem
{
    std::string guid;
    std::string path;
    Corvane::OVRequestStatus status = Corvane::OVRequestStatus::Success;
};

} // namespace Sync
