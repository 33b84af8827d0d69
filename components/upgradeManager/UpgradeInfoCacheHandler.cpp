#include "components/upgradeManager/UpgradeInfoCacheHandler.h"

#include <easylogging++.h>

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

UpgradeInfoCacheHandler::UpgradeInfoCacheHandler(const QString &configFolder)
    : m_path(configFolder + "/cache/upgradeInfo.dat")
{
}

bool UpgradeInfoCacheHandler::writeCache(const UpgradeInfoCache &cache)
{
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        LOG(ERROR) << "writeCache" << ": error writing upgrade cache file";
        return false;
    }
    QDataStream stream(&file);
    stream << cache.packageMountPoint;
    if (stream.status() != QDataStream::Ok || !file.commit()) {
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
