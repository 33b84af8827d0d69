#pragma once

#include "core/remoteChanges/RemoteChangesRequestStatusInfo.h"

// One check of the server for changes since the last sync, without fetching any item.
class RemoteChangesProviderInterface
{
public:
    virtual ~RemoteChangesProviderInterface() = default;
    virtual RemoteChangesRequestStatusInfo getChanges() = 0;
};
