#pragma once

#include <QString>

// The mount point of an attached upgrade image, kept in "upgradeInfo.dat" across the restart.
struct UpgradeInfoCache
{
    QString packageMountPoint;
};

// "upgradeInfo.dat" in the configuration folder's "cache": one QString in QDataStream's default
// form (32-bit big-endian byte length, then UTF-16 big-endian).
class UpgradeInfoCacheHandler
{
public:
    explicit UpgradeInfoCacheHandler(const QString &configFolder);

    bool writeCache(const UpgradeInfoCache &cache);
    // True and the record untouched when there is no file.
    bool readCache(UpgradeInfoCache &cache);
    bool removeCache();

    const QString &path() const { return m_path; }

private:
    QString m_path;
};
