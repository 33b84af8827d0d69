#include "common/client/OVSyncSourceInfo.h"

namespace Corvane {

OVSyncSourceInfo::OVSyncSourceInfo()
    : m_extensions{std::string()}
{}

OVSyncSourceInfo::OVSyncSourceInfo(const std::string &sapiUri, const std::string &sapiArrayKey,
                                   const std::vector<std::string> &extensions, bool allowed)
    : m_sapiUri(sapiUri)
    , m_sapiArrayKey(sapiArrayKey)
    , m_extensions(extensions)
    , m_allowed(allowed)
{}

bool OVSyncSourceInfo::operator==(const OVSyncSourceInfo &other) const
{
    return m_sapiUri == other.m_sapiUri && m_sapiArrayKey == other.m_sapiArrayKey
           && m_extensions == other.m_extensions && m_allowed == other.m_allowed;
}

} // namespace Corvane
