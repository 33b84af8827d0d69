#pragma once

#include <string>
#include <vector>

namespace Corvane {

// Which server source (pictures, videos, audio, other files, folders) an item belongs to and
// how that source is addressed in the server API.
class OVSyncSourceInfo
{
public:
    // Empty URI and key, a list of one empty extension, allowed.
    OVSyncSourceInfo();
    OVSyncSourceInfo(const std::string &sapiUri, const std::string &sapiArrayKey,
                     const std::vector<std::string> &extensions, bool allowed);

    std::string getSapiUri() const { return m_sapiUri; }
    std::string getSapiArrayKey() const { return m_sapiArrayKey; }
    std::vector<std::string> getExtensions() const { return m_extensions; }
    // True: the list names the extensions the source takes; false: the ones it does not take.
    bool isAllowed() const { return m_allowed; }

    bool operator==(const OVSyncSourceInfo &other) const;
    bool operator!=(const OVSyncSourceInfo &other) const { return !(*this == other); }

private:
    std::string m_sapiUri;
    std::string m_sapiArrayKey;
    std::vector<std::string> m_extensions;
    bool m_allowed = true;
};

} // namespace Corvane
