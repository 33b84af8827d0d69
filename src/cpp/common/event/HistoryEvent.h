#pragma once

#include "common/event/Event.h"

#include <cstdint>
#include <string>

namespace Corvane {

// One completed, refused or left-out item operation, as the list of recent items shows it.
// Travels to the tray as a "HISTORY" message.
class HistoryEvent : public Event
{
public:
    enum Operation : int32_t {
        LocalAdd = 1,
        RemoteAdd = 2,
        LocalUpdate = 3,
        RemoteUpdate = 4,
        LocalDelete = 5,
        RemoteDelete = 6,
        Excluded = 7,
        Validated = 8,
        TwinMerged = 9,
        // Sent by the reconcile for a conflicting modification of a file; the tray has no name for it.
        FileConflict = 10,
    };

    enum Result : int32_t {
        NotSet = 0,
        Succeeded = 1,
        Failed = 4,
        Infected = 5,
        Illicit = 6,
        ExcludedBySize = 9,
        ExcludedByType = 11,
        ExcludedByInvalidName = 12,
        OtherFailure = 15,
        Scanning = 16,
        Copyrighted = 18,
        NotOnServer = 19,
        NotValidated = 20,
        FolderMaxCountReached = 21,
        FolderMaxNestingDepthReached = 22,
    };

    // An empty, invalid event, so that events can travel through queued connections.
    HistoryEvent() = default;
    // Result 0, stamped with the current time, valid, not a folder.
    HistoryEvent(const std::string &guid, const std::string &path, Operation operation);
    // Rebuilt from a "HISTORY" message; not valid when the text cannot be read.
    explicit HistoryEvent(const std::string &message);

    std::string getGuid() const;
    std::string getPath() const;
    Operation getOperation() const;
    Result getResult() const;
    int64_t getTimestamp() const;
    bool isFolder() const;
    // For a file conflict: where the local version was kept; empty otherwise.
    std::string getCopyPath() const;
    bool isValid() const override;

    void setResult(Result result);
    void setTimestamp(int64_t secondsSinceEpoch);
    void setIsFolder();
    void setCopyPath(const std::string &path);

    std::string serialize() const override;
    bool deserialize(const std::string &message) override;

private:
    std::string m_guid;
    std::string m_path;
    Operation m_operation = static_cast<Operation>(0);
    Result m_result = NotSet;
    int64_t m_timestamp = 0;
    bool m_valid = false;
    bool m_folder = false;
    std::string m_copyPath;
};

} // namespace Corvane
