#pragma once

#include "common/orvium/codec/SourceChangeInfo.h"

#include <utility>

namespace Corvane {

// The whole change feed as the item codec reads it.
struct GetChangesResponse
{
    GetChangesResponse() = default;
    GetChangesResponse(SourceChangeInfo files, bool profile, SourceChangeInfo links,
                       SourceChangeInfo folders, SourceChangeInfo contacts)
        : fileChanges(std::move(files))
        , profileChanged(profile)
        , linkChanges(std::move(links))
        , folderChanges(std::move(folders))
        , contactChanges(std::move(contacts))
    {}

    // "picture", "video", "audio" and "file" together, each list in that source order.
    SourceChangeInfo fileChanges;
    bool profileChanged = false;
    SourceChangeInfo linkChanges;
    SourceChangeInfo folderChanges;
    SourceChangeInfo contactChanges;
};

} // namespace Corvane
