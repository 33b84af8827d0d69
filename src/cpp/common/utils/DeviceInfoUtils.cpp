/*
 * Builds the device identifier, device name and key string from the serial number, login name and
 * host name that DeviceIdentityLinux reports, asking for them again on every call.
 */
#include "common/utils/DeviceInfoUtils.h"

#include "common/utils/DeviceIdentityLinux.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <cstring>

namespace Corvane {

namespace {

const char kEncryptionKeySeparator = ':';

} // namespace

std::string DeviceInfoUtils::createUniqueDevID()
{
    const std::string text = DeviceIdentityLinux::getSerialNumber() + ":" + DeviceIdentityLinux::getUserName();
    // Hashing stops at the first NUL byte, so whatever follows one does not affect the identifier.
    const QByteArray bytes(text.data(), int(strnlen(text.data(), text.size())));
    return "mox-" + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toBase64().toStdString();
}

std::string DeviceInfoUtils::createUniqueDevName()
{
    return DeviceIdentityLinux::getHostName();
}

std::string DeviceInfoUtils::getUniqueEncryptionKey()
{
    return DeviceIdentityLinux::getUserName() + kEncryptionKeySeparator + DeviceIdentityLinux::getSerialNumber();
}

} // namespace Corvane
