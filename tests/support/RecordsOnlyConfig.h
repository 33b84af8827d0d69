#pragma once

#include "common/spdm/SyncManagerConfig.h"

#include <string>
#include <vector>

// The configuration's records without storage, for tests that only need the records and the
// abort flag: every account value reads as unknown or empty and nothing is saved.
class RecordsOnlyConfig : public Corvane::SyncManagerConfig
{
public:
    std::string getUserId() const override { return ""; }
    void setUsername(const std::string &) override {}
    void setPassword(const std::string &) override {}
    std::string getUserAgent() const override { return ""; }
    std::string getDevID() const override { return ""; }
    void setDevID(const std::string &) override {}
    void setQuota(int64_t) override {}
    void setUserUsedSpace(uint64_t) override {}
    void setIsUnlimitedQuota(bool) override {}
    int64_t getQuota() const override { return -1; }
    uint64_t getUserUsedSpace() const override { return 0; }
    bool getIsUnlimitedQuota() const override { return false; }
    std::string getLocalStorageLimit() const override { return ""; }
    std::string getRootFolderPath() const override { return ""; }
    void setGroupUsedSpace(uint64_t) override {}
    uint64_t getGroupUsedSpace() const override { return 0; }
    bool save() override { return false; }
    bool read() override { return false; }
    std::vector<std::string> getAudioExtensions() const override { return {}; }
    std::vector<std::string> getPictureExtensions() const override { return {}; }
    std::vector<std::string> getVideoExtensions() const override { return {}; }
};
