/*
 * Copies source configurations through assign, which the copy constructor shares, so a new field
 * needs adding in one place only.
 */
#include "common/spdm/SyncSourceConfig.h"

namespace Corvane {

SyncSourceConfig::SyncSourceConfig(const SyncSourceConfig &other)
    : AbstractSyncSourceConfig()
    , CustomConfig()
{
    assign(other);
}

void SyncSourceConfig::assign(const SyncSourceConfig &other)
{
    if (&other == this)
        return;
    setName(other.getName());
    setLastSyncServerTime(other.getLastSyncServerTime());
    CustomConfig::assign(other);
}

} // namespace Corvane
