#include "common/spdm/AccessConfig.h"

#include "common/utils/CodecUtils.h"
#include "common/utils/DeviceInfoUtils.h"


namespace Corvane {

std::string AccessConfig::getPassword() const
{
    return CodecUtils::decodeAfterReading(m_password, DeviceInfoUtils::getUniqueEncryptionKey());
}

void AccessConfig::setPassword(const std::string &plainPassword)
{
    // The key is rebuilt on every use and never kept.
    m_password = CodecUtils::encodeForSaving(plainPassword, DeviceInfoUtils::getUniqueEncryptionKey());
}

void AccessConfig::setSyncURL(const std::string &url)
{
    // ASCII case folding only: the locale must not decide what a scheme is.
    auto startsWithIgnoringCase = [&url](const std::string &scheme) {
        if (url.size() < scheme.size())
            return false;
        for (size_t i = 0; i < scheme.size(); ++i) {
            const char c = url[i];
            if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != scheme[i])
                return false;
        }
        return true;
    };
    if (!url.empty() && !startsWithIgnoringCase("http://") && !startsWithIgnoringCase("https://"))
        m_syncURL = "https://" + url;
    else
        m_syncURL = url;
}

} // namespace Corvane
