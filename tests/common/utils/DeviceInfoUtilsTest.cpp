/*
 * Pins the machine identifier, the login name and the values built from them. The expected values
 * are worked out here from the system files and the user database, so a changed derivation shows
 * up as a mismatch. The last test passes its own paths to readMachineId and writes under the home
 * folder, which must be writable and hold neither file at the start.
 */
#include "common/utils/DeviceIdentityLinux.h"
#include "common/utils/DeviceInfoUtils.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <fstream>
#include <pwd.h>
#include <unistd.h>

using Corvane::DeviceIdentityLinux;
using Corvane::DeviceInfoUtils;

namespace {

// A file that cannot be opened gives an empty string, which the caller takes as the sign to try
// the second path.
std::string firstLineOf(const char *path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The QFile closes on return, so the content is on disk before the next read. A failed ASSERT
// leaves this helper only, not the calling test.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}

} // namespace

// The pass phrase of every stored secret rests on these inputs. Changing any of them (the file
// read, the trimming, the user look-up, the separator, the order) makes every secret users have
// stored unreadable; this test must then fail.
TEST(DeviceInfoUtils, EncryptionKeyDerivationIsPinned)
{
    std::string machineId = firstLineOf("/etc/machine-id");
    if (machineId.empty())
        machineId = firstLineOf("/var/lib/dbus/machine-id");
    const struct passwd *entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    // Copied at once, because getpwuid returns static storage that a later look-up may overwrite.
    const std::string login = entry->pw_name;

    EXPECT_EQ(DeviceIdentityLinux::getSerialNumber(), machineId);
    EXPECT_EQ(DeviceIdentityLinux::getUserName(), login);
    EXPECT_EQ(DeviceInfoUtils::getUniqueEncryptionKey(), login + ":" + machineId);
    EXPECT_EQ(DeviceInfoUtils::getUniqueEncryptionKey().size(), login.size() + 1 + machineId.size());
}

TEST(DeviceInfoUtils, DeviceIdentifierAndName)
{
    const std::string id = DeviceInfoUtils::createUniqueDevID();
    // The order is machine id, then login, the reverse of the encryption key.
    const QByteArray text = QByteArray::fromStdString(DeviceIdentityLinux::getSerialNumber() + ":"
        + DeviceIdentityLinux::getUserName());
    const std::string expected = "mox-" + QCryptographicHash::hash(text, QCryptographicHash::Md5).toBase64().toStdString();
    EXPECT_EQ(id, expected);
    // Four characters of prefix plus 24 of base64. An MD5 hash has 16 bytes, one more than five
    // groups of three, hence the "==".
    EXPECT_EQ(id.size(), 28u);
    EXPECT_EQ(id.substr(id.size() - 2), "==");
    EXPECT_EQ(DeviceInfoUtils::createUniqueDevID(), id) << "stable within a machine and login";

    EXPECT_EQ(DeviceInfoUtils::createUniqueDevName(), QSysInfo::machineHostName().toStdString());
}

TEST(DeviceInfoUtils, MachineIdFallsBackToDbusCopy)
{
    const QString folder = QDir::homePath();
    const std::string primary = (folder + "/machine-id").toStdString();
    const std::string fallback = (folder + "/dbus-machine-id").toStdString();

    EXPECT_EQ(DeviceIdentityLinux::readMachineId(primary, fallback), "") << "neither file exists";
    writeFile(QString::fromStdString(fallback), "0123456789abcdef0123456789abcdef\n");
    EXPECT_EQ(DeviceIdentityLinux::readMachineId(primary, fallback), "0123456789abcdef0123456789abcdef");
    writeFile(QString::fromStdString(primary), "\n");
    EXPECT_EQ(DeviceIdentityLinux::readMachineId(primary, fallback), "0123456789abcdef0123456789abcdef")
        << "an empty primary file falls back";
    // The fallback file still exists here, so this also shows that a filled primary file wins,
    // with its surrounding spaces trimmed.
    writeFile(QString::fromStdString(primary), "  fedcba9876543210fedcba9876543210 \n");
    EXPECT_EQ(DeviceIdentityLinux::readMachineId(primary, fallback), "fedcba9876543210fedcba9876543210");
}
