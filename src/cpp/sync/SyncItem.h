#pragma once

#include <cstdint>
#include <string>

namespace Sync {

enum ItemType : int32_t { File = 0, Dir = 1 };

// One file or folder as one view of the tree sees it: on disk, in the cache or on the server.
// The lists, filters and change builders ask every view the same questions through this class.
class SyncItem
{
public:
    explicit SyncItem(ItemType type)
        : m_type(type)
    {}
    virtual ~SyncItem() = default;

    ItemType getType() const { return m_type; }
    bool isFile() const { return m_type == File; }
    bool isFolder() const { return m_type == Dir; }
    // Set by the local change builder once the item is paired with its counterpart.
    bool isVisited() const { return m_visited; }
    void setVisited(bool visited) { m_visited = visited; }

    virtual int64_t getSize() const = 0;
    virtual void setSize(int64_t size) = 0;
    // The local path, without a trailing "/".
    virtual std::string getPath() const = 0;
    virtual void setPath(const std::string &path) = 0;
    virtual std::string getName() const = 0;
    virtual void setName(const std::string &name) = 0;
    // Seconds since 1970-01-01 UTC.
    virtual int64_t getModificationTime() const = 0;
    virtual void setModificationTime(int64_t seconds) = 0;
    virtual int64_t getCreationTime() const = 0;
    virtual void setCreationTime(int64_t seconds) = 0;

protected:
    SyncItem(const SyncItem &) = default;
    SyncItem &operator=(const SyncItem &) = delete;

private:
    ItemType m_type;
    bool m_visited = false;
};

} // namespace Sync
