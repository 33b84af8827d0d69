#pragma once

#include "sync/SyncItem.h"

#include <memory>
#include <string>
#include <string_view>

namespace Sync {

// A file or folder as the local scan found it on disk.
class LocalSyncItem : public SyncItem
{
public:
    explicit LocalSyncItem(ItemType type);
    LocalSyncItem(const LocalSyncItem &other);
    LocalSyncItem &operator=(const LocalSyncItem &) = delete;
    ~LocalSyncItem() override = default;

    std::unique_ptr<LocalSyncItem> clone() const;

    int64_t getSize() const override { return m_size; }
    void setSize(int64_t size) override { m_size = size; }
    std::string getPath() const override { return m_path; }
    // The path without a copy: valid while the path does not change.
    std::string_view pathView() const { return m_path; }
    void setPath(const std::string &path) override;
    std::string getName() const override;
    void setName(const std::string &name) override;
    int64_t getModificationTime() const override { return m_modificationTime; }
    void setModificationTime(int64_t seconds) override { m_modificationTime = seconds; }
    int64_t getCreationTime() const override { return m_creationTime; }
    void setCreationTime(int64_t seconds) override { m_creationTime = seconds; }

    // The milliseconds within the modification second (0 to 999), 0 when the disk keeps none.
    int getModificationMillis() const { return m_modificationMillis; }
    void setModificationMillis(int milliseconds) { m_modificationMillis = milliseconds; }
    int64_t getModificationTimeMs() const { return m_modificationTime * 1000 + m_modificationMillis; }
    // Whether a modification date recorded in milliseconds is this item's. An edit within the
    // second the file was recorded in keeps the second, so milliseconds count when the record has
    // them; a record of whole seconds (as caches were written before) is compared by the second.
    bool hasModificationTime(int64_t recordedMs) const;
    // Whether that match rests on the second alone: the record has no milliseconds and this time
    // has. A record of an older cache, or one of a time on the whole second edited since within
    // that second: only the content tells them apart.
    bool matchesOnlyBySecond(int64_t recordedMs) const;

    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }

    // Computed on first use from the file system and kept; empty (and asked again next time)
    // when it cannot be obtained.
    std::string getLuid() const;
    void setLuid(const std::string &luid)
    {
        extra().luid = luid;
        extra().luidNew = false;
    }
    // A folder whose luid was given now, none being kept in it: a new folder, whatever inode the
    // file system gave it (the inode of one just removed is given again).
    bool isLuidNew() const { return m_extra && m_extra->luidNew; }
    // Lower-case hex MD5 of the content, computed on first use and kept.
    std::string getChecksum() const;
    void setChecksum(const std::string &checksum) { extra().checksum = checksum; }
    bool hasChecksum() const { return m_extra && !m_extra->checksum.empty(); }

    // The path under which the item is opened on disk. Paths of items are in Unicode form C so
    // that they meet the cache's; a name stored decomposed on disk keeps its own bytes here.
    std::string getFileSystemPath() const
    {
        return m_extra && !m_extra->fileSystemPath.empty() ? m_extra->fileSystemPath : m_path;
    }
    void setFileSystemPath(const std::string &path);

    // An item whose entries the scan did not list: a folder it cannot read, or a symbolic link,
    // which it does not follow. What the cache holds below it is then unknown, and must not be
    // taken as deleted.
    bool isContentUnread() const { return m_contentUnread; }
    void setContentUnread(bool unread) { m_contentUnread = unread; }

    // A symbolic link: it holds its path (PathsHeldByLinks), nothing is sent for it and nothing
    // is read or written through it. Listed as a folder unless it leads to a file.
    bool isLink() const { return m_link; }
    void setLink(bool link) { m_link = link; }
    // A link to a file outside the scanned folder, told as such.
    bool isTargetOutside() const { return m_targetOutside; }
    void setTargetOutside(bool outside) { m_targetOutside = outside; }

private:
    // What most items of a scan never need: kept apart, so that a scan of a large tree holds
    // one pointer per item for them instead of three strings.
    struct Extra
    {
        std::string luid;
        bool luidNew = false;
        std::string checksum;
        // Empty when it equals the path, which is nearly always.
        std::string fileSystemPath;
        // The name when it is not the path's last part.
        std::string name;
    };
    Extra &extra() const
    {
        if (!m_extra)
            m_extra = std::make_unique<Extra>();
        return *m_extra;
    }

    std::string m_path;
    int64_t m_size = -1;
    int64_t m_modificationTime = 0;
    int64_t m_creationTime = 0;
    int m_modificationMillis = 0;
    bool m_hidden = false;
    bool m_contentUnread = false;
    bool m_link = false;
    bool m_targetOutside = false;
    // The name is the path's last part, as for nearly every scanned item: not held twice.
    bool m_nameInPath = false;
    mutable std::unique_ptr<Extra> m_extra;
};

} // namespace Sync
