/*
 * Keeps the list of watch folders as text and moves such a folder to a new parent. serialize and
 * deserialize are counterparts and apply the same rule that neither name of a pair may be empty.
 * moveWatchFolder supplies such a pair: the name the folder had and the one it got on disk, which
 * differ only after a name conflict.
 */
#include "core/upgrade/WatchFoldersHelper.h"

#include "common/utils/FileSystem.h"
#include "common/utils/FileSystemOS.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"

#include <easylogging++.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <ctime>

namespace {

bool taken(const std::string &path)
{
    // A dangling link still occupies the name.
    Corvane::FileStat status;
    return Corvane::FileSystemOS::lstatFile(path, status) == 0;
}

} // namespace

// One folder gives, for example, [["Photos","Photos 2"]]. If every folder is skipped the result is
// "[]", which deserialize reads as no folders, just like the empty text.
std::string WatchFolderHelper::serialize(const std::vector<Sync::WatchFolder> &watchFolders)
{
    if (watchFolders.empty())
        return std::string();
    QJsonArray pairs;
    for (const Sync::WatchFolder &folder : watchFolders) {
        if (folder.serverName.empty() || folder.localName.empty()) {
            LOG(ERROR) << "serialize" << ": local name or server name cannot be empty";
            continue;
        }
        pairs.append(QJsonArray{QString::fromStdString(folder.serverName), QString::fromStdString(folder.localName)});
    }
    return QJsonDocument(pairs).toJson(QJsonDocument::Compact).toStdString();
}

std::vector<Sync::WatchFolder> WatchFolderHelper::deserialize(const std::string &text)
{
    std::vector<Sync::WatchFolder> folders;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    if (!document.isArray())
        return folders;
    for (const QJsonValue &element : document.array()) {
        // An element that is not an array turns into an empty one and fails the size check;
        // likewise a name that is not a string turns into empty text and is caught below.
        const QJsonArray pair = element.toArray();
        if (pair.size() != 2) {
            LOG(ERROR) << "deserialize" << ": json representation of watch folder should contain two names";
            continue;
        }
        const std::string serverName = pair.at(0).toString().toStdString();
        const std::string localName = pair.at(1).toString().toStdString();
        if (serverName.empty() || localName.empty()) {
            LOG(ERROR) << "deserialize" << ": local name or server name cannot be empty";
            continue;
        }
        folders.push_back({serverName, localName});
    }
    return folders;
}

Sync::WatchFolder WatchFolderHelper::moveWatchFolder(const std::string &watchFolderPath, const std::string &destination)
{
    const QFileInfo folder(QString::fromStdString(watchFolderPath));
    if (!folder.isDir()) {
        LOG(WARNING) << "Watch folder doesn't exist: " << Obfuscator::filePath(folder.absoluteFilePath().toStdString());
        return {};
    }
    // The path must come without a trailing slash: "/a/b" gives "b", but "/a/b/" would give an
    // empty name.
    const std::string name = folder.fileName().toStdString();
    const std::string parent =
        PathUtils::removeTrailingSlashes(QFileInfo(QString::fromStdString(destination)).absoluteFilePath().toStdString());
    std::string target = parent + "/" + name;
    if (taken(target)) {
        // The stamp (and number) follow the name, shortened at a character boundary as far as
        // the folder's file system and the system's path limit need.
        const std::string stamp = PathUtils::generateConflictTimePrefix(std::time(nullptr));
        const std::size_t longestPath = Corvane::FileSystemOS::longestPath();
        // One byte goes to the slash: with a path limit of 4096 and a parent of 4000 bytes, 95
        // remain. The comparison keeps the unsigned subtraction from wrapping round when the
        // parent alone fills the limit.
        const std::size_t pathRoom = parent.size() + 1 < longestPath ? longestPath - parent.size() - 1 : 0;
        const std::size_t maxBytes = std::min(Corvane::FileSystemOS::longestName(parent), pathRoom);
        std::string conflictName = PathUtils::markedName(name, stamp, maxBytes, false);
        // Tries the stamp alone, then the stamp with " 1", " 2" and so on, until a name is free or
        // none fits.
        for (int number = 1; !conflictName.empty() && taken(parent + "/" + conflictName); ++number)
            conflictName = PathUtils::markedName(name, stamp + " " + std::to_string(number), maxBytes, false);
        if (conflictName.empty()) {
            LOG(INFO) << "Cannot move watch folder: " << Obfuscator::filePath(watchFolderPath)
                      << "; no name beside the one taken fits in " << maxBytes << " bytes";
            return {};
        }
        target = parent + "/" + conflictName;
    }
    if (!Corvane::FileSystem::moveRecursively(watchFolderPath, target)) {
        LOG(INFO) << "Cannot move watch folder: " << Obfuscator::filePath(watchFolderPath);
        return {};
    }
    LOG(INFO) << "Watch folder: " << Obfuscator::filePath(watchFolderPath) << " moved successfully";
    return {name, Corvane::FileSystem::baseName(target)};
}
