#pragma once

#include "core/upgrade/LegacyConfigUpgrade.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <map>
#include <string>

// The older client's configuration tree, written at test time in its own "key = value" format,
// its secrets encoded with its DES/Base64 encoding.
namespace LegacyConfigFixture {

using Values = std::map<std::string, std::string>;

inline bool writeNode(const QString &legacyFolder, const QString &node, const Values &values)
{
    const QString folder = legacyFolder + node;
    if (!QDir().mkpath(folder))
        return false;
    QFile file(folder + "/config.ini");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const auto &value : values)
        file.write(QByteArray::fromStdString(value.first + " = " + value.second + "\n"));
    return true;
}

// The value of a key in a node's file; "<no file>" or "<no key>" when missing.
inline std::string readValue(const QString &legacyFolder, const QString &node, const std::string &key)
{
    QFile file(legacyFolder + node + "/config.ini");
    if (!file.open(QIODevice::ReadOnly))
        return "<no file>";
    for (const QByteArray &line : file.readAll().split('\n')) {
        const std::string text = line.toStdString();
        if (text.rfind(key + " = ", 0) == 0)
            return text.substr(key.size() + 3);
    }
    return "<no key>";
}

// A logged-in older client: credentials, server, root folder and watch folders (a JSON array text).
inline bool writeTree(const QString &legacyFolder, const std::string &user, const std::string &password,
                      const std::string &syncUrl, const std::string &rootFolder, const std::string &watchFolders)
{
    return writeNode(legacyFolder, "", {{"isLoggedIn", "1"}, {"magicFolderPath", rootFolder}})
        && writeNode(legacyFolder, "/spds/syncml/Auth",
                     {{"username", LegacyConfigUpgrade::encodeForSaving(user)},
                      {"password", LegacyConfigUpgrade::encodeForSaving(password)},
                      {"oauth2AccessToken", "access"},
                      {"oauth2RefreshToken", "refresh"},
                      {"oauth2ExpiresIn", "3600"},
                      {"oauth2AccessTokenLastRefreshDate", "1700000000"}})
        && writeNode(legacyFolder, "/spds/syncml/Conn",
                     {{"syncUrl", syncUrl},
                      {"proxyUsername", LegacyConfigUpgrade::encodeForSaving("proxyuser")},
                      {"proxyPassword", LegacyConfigUpgrade::encodeForSaving("proxypass")}})
        && writeNode(legacyFolder, "/spds/syncml/DevInfo", {{"devID", "legacy-device"}})
        && writeNode(legacyFolder, "/spds/sources/file", {{"itemsUploadDirectoriesList", watchFolders}})
        && writeNode(legacyFolder, "/spds/sources/addressbook",
                     {{"folderPath", "Contacts"}, {"useSubfolders", "1"}, {"sourceSyncMode", "manual"},
                      {"lastSyncServerTime", "1234"}});
}

} // namespace LegacyConfigFixture
