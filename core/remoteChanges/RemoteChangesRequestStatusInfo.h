#pragma once

#include <QMetaType>

#include <cstdint>
#include <string>
#include <vector>

// The result of one remote-changes check.
struct RemoteChangesRequestStatusInfo
{
    enum Status : int32_t {
        Checked = 0,
        NetworkFailure = 1,
        ServerFailure = 2,
        AccessRefused = 3,
        InvalidAnswer = 4,
        OtherFailure = 6,
        TermsNotAccepted = 7,
        NotChecked = 8,
    };

    int32_t status = NotChecked; // Status
    std::vector<std::string> sourcesWithChanges;
    // Full local paths of folders whose shared link changed.
    std::vector<std::string> changedItemPaths;
    bool gracePeriodChanged = false;
    bool profileChanged = false;
    bool featureChanged = false;
};

Q_DECLARE_METATYPE(RemoteChangesRequestStatusInfo)
