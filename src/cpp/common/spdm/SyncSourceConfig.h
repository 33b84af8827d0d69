#pragma once

#include "common/spdm/AbstractSyncSourceConfig.h"
#include "common/spdm/CustomConfig.h"

namespace Corvane {

// A sync source ("media", "folder"): its name, the server time of its last sync and free
// properties.
class SyncSourceConfig : public AbstractSyncSourceConfig, public CustomConfig
{
public:
    SyncSourceConfig() = default;
    SyncSourceConfig(const SyncSourceConfig &other);
    SyncSourceConfig &operator=(const SyncSourceConfig &) = delete;

    std::string getName() const override { return m_name; }
    void setName(const std::string &name) { m_name = name; }
    int64_t getLastSyncServerTime() const override { return m_lastSyncServerTime; }
    void setLastSyncServerTime(int64_t time) override { m_lastSyncServerTime = time; }

    // Takes over name, time and properties of the other.
    void assign(const SyncSourceConfig &other);

private:
    std::string m_name;
    int64_t m_lastSyncServerTime = 0;
};

} // namespace Corvane
