#pragma once

namespace Corvane {

// One two-way sync of the user's root folder, run once per refresh. The engine's entry only
// hands it on to the refresh, so it needs no more than the type here.
class FileSystemSyncManagerInterface
{
public:
    virtual ~FileSystemSyncManagerInterface() = default;
};

} // namespace Corvane
