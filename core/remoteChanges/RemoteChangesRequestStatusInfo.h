#pragma once

#include <QMetaType>

#include <cstdint>
#include <string>
#include <vector>

// The result of one remote-changes check.
struct RemoteChangesRequestStatusInfo
{
    // 0 success, 1 network error, 2 server error, 3 access refused, 4 invalid answer, 6 other
    // failure, 7 terms of use not accepted, 8 not yet checked.
    int32_t status = 8;
    std::vector<std::string> sourcesWithChanges;
    // Full local paths of folders whose shared link changed.
    std::vector<std::string> changedItemPaths;
    bool gracePeriodChanged = false;
    bool profileChanged = false;
    bool featureChanged = false;
};

Q_DECLARE_METATYPE(RemoteChangesRequestStatusInfo)
