/*
 * Stores, reads back and deletes the single record that carries a mount point over a restart, at a
 * path fixed at construction. A missing file counts as success in reading and removing, so callers
 * need not check for it first.
 */
#include "components/upgradeManager/UpgradeInfoCacheHandler.h"

#include "common/utils/FileSystem.h"
#include "common/utils/FileSystemOS.h"

#include <easylogging++.h>

#include <QBuffer>
#include <QDataStream>
#include <QFile>

UpgradeInfoCacheHandler::UpgradeInfoCacheHandler(const QString &configFolder)
    : m_path(configFolder + "/cache/upgradeInfo.dat")
{
}

bool UpgradeInfoCacheHandler::writeCache(const UpgradeInfoCache &cache)
{
    // The record is serialised in memory first, so a stream error leaves the file on disk
    // untouched and the write replaces it in one step.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream stream(&buffer);
    stream << cache.packageMountPoint;
    if (stream.status() != QDataStream::Ok
        || !Corvane::FileSystemOS::writeFileAtomically(QFile::encodeName(m_path).toStdString(), bytes.toStdString(),
                                                       Corvane::FileSystem::defaultFileMode())) {
        LOG(ERROR) << "writeCache" << ": error writing upgrade cache file";
        return false;
    }
    return true;
}

bool UpgradeInfoCacheHandler::readCache(UpgradeInfoCache &cache)
{
    QFile file(m_path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        LOG(ERROR) << "readCache" << ": error reading upgrade cache file";
        return false;
    }
    QDataStream stream(&file);
    stream >> cache.packageMountPoint;
    return true;
}

bool UpgradeInfoCacheHandler::removeCache()
{
    if (!QFile::exists(m_path))
        return true;
    return QFile::remove(m_path);
}
