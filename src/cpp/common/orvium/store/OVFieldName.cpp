#include "common/orvium/store/OVFieldName.h"

#include "common/orvium/store/OVFolderItemFields.h"
#include "common/orvium/store/OVItemFields.h"
#include "common/orvium/store/OVSyncableItemFields.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Corvane {

namespace {

using Entry = OVFieldName::Entry;

constexpr unsigned slotBits = 7;

// Length and three characters tell the column names apart well enough; a full comparison
// follows anyway, and this runs on every field access by name.
std::size_t hashOf(const char *name, std::size_t size)
{
    uint64_t key = size;
    if (size) {
        key |= uint64_t(static_cast<unsigned char>(name[0])) << 16;
        key |= uint64_t(static_cast<unsigned char>(name[size / 2])) << 24;
        key |= uint64_t(static_cast<unsigned char>(name[size - 1])) << 32;
    }
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - slotBits));
}

// Every name interned, by number (from 1), read without a lock: chunks are allocated once under
// the lock of the other names and published before any handle with their numbers exists. Never
// freed: records anywhere may still hold handles while the process ends.
class EntryTable
{
public:
    static constexpr std::size_t chunkSize = 1024;
    static constexpr std::size_t chunkCount = 4096;

    const Entry *get(uint32_t id) const
    {
        const std::size_t index = id - 1;
        const auto *chunk = m_chunks[index / chunkSize].load(std::memory_order_acquire);
        return chunk ? (*chunk)[index % chunkSize].load(std::memory_order_acquire) : nullptr;
    }

    // Called under a lock, or before any other thread can ask; 0 when the table is full.
    uint32_t add(const Entry *entry)
    {
        const std::size_t index = m_count;
        if (index >= chunkSize * chunkCount)
            return 0;
        auto &slot = m_chunks[index / chunkSize];
        Chunk *chunk = slot.load(std::memory_order_relaxed);
        if (!chunk) {
            chunk = new Chunk();
            slot.store(chunk, std::memory_order_release);
        }
        (*chunk)[index % chunkSize].store(entry, std::memory_order_release);
        ++m_count;
        return uint32_t(index + 1);
    }

private:
    using Chunk = std::array<std::atomic<const Entry *>, chunkSize>;
    std::array<std::atomic<Chunk *>, chunkCount> m_chunks{};
    std::size_t m_count = 0;
};

EntryTable &entryTable()
{
    static EntryTable *table = new EntryTable;
    return *table;
}

// The column names of the records, built once and read without a lock from then on: an
// open-addressing table far larger than the handful of names, so a probe rarely goes past its
// first slot. They take the first numbers, in byte-wise order.
class KnownNames
{
public:
    KnownNames()
    {
        using S = OVSyncableItemFields;
        using I = OVItemFields;
        using D = OVFolderItemFields;
        std::vector<std::string> names = {
            S::id_field_name, S::luid_field_name, S::guid_field_name, S::name_field_name, S::size_field_name,
            S::creation_date_field_name, S::modification_date_name, S::content_type_field_name,
            S::status_field_name, S::local_item_path_field_name, S::server_last_update_field_name,
            S::server_modification_date_field_name, S::parent_guid_field_name,
            I::server_url_field_name, I::remote_item_url_field_name, I::remote_item_etag, I::local_item_etag,
            I::validation_status, I::parent_folder_id_field_name, I::checksum, I::num_upload_failures_field_name,
            D::type_field_name, D::parent_folder_id_field_name, D::device_name_field_name, D::access_field_name,
            D::shareallowed_field_name, D::linkallowed_id_field_name, D::share_type_field_name,
            D::company_field_name, D::link_id,
        };
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        m_entries.reserve(names.size());
        m_ids.reserve(names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
            m_entries.push_back(Entry{names[i], static_cast<int>(i)});
        for (const Entry &entry : m_entries)
            m_ids.push_back(entryTable().add(&entry));
        OVFieldName::s_knownCount = uint32_t(m_entries.size());
        m_slots.fill(-1);
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            std::size_t slot = hashOf(m_entries[i].name.data(), m_entries[i].name.size());
            while (m_slots[slot] >= 0)
                slot = (slot + 1) & mask;
            m_slots[slot] = int(i);
        }
    }

    // The number of a known name, 0 for any other.
    uint32_t find(const char *name, std::size_t size) const
    {
        for (std::size_t slot = hashOf(name, size);; slot = (slot + 1) & mask) {
            const int index = m_slots[slot];
            if (index < 0)
                return 0;
            const Entry &entry = m_entries[std::size_t(index)];
            if (entry.name.size() == size && std::memcmp(entry.name.data(), name, size) == 0)
                return m_ids[std::size_t(index)];
        }
    }

private:
    static constexpr std::size_t slotCount = std::size_t(1) << slotBits;
    static constexpr std::size_t mask = slotCount - 1;

    std::vector<Entry> m_entries;
    std::vector<uint32_t> m_ids;
    std::array<int, slotCount> m_slots{};
};

const KnownNames &knownNames()
{
    // Never freed either, like the other names below.
    static const KnownNames *names = new KnownNames;
    return *names;
}

// Every other name, interned for good on first use.
class OtherNames
{
public:
    uint32_t find(const char *name, std::size_t size, bool add)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string key(name, size);
        const auto it = m_ids.find(key);
        if (it != m_ids.end())
            return it->second;
        if (!add)
            return 0;
        auto entry = std::make_unique<Entry>(Entry{key, -1});
        const uint32_t id = entryTable().add(entry.get());
        if (id == 0)
            return 0;
        m_entries.push_back(std::move(entry));
        m_ids.emplace(key, id);
        return id;
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Entry>> m_entries;
    std::unordered_map<std::string, uint32_t> m_ids;
};

OtherNames &otherNames()
{
    static OtherNames *names = new OtherNames;
    return *names;
}

} // namespace

OVFieldName OVFieldName::intern(const char *name, std::size_t size)
{
    if (const uint32_t id = knownNames().find(name, size))
        return OVFieldName(id);
    return OVFieldName(otherNames().find(name, size, true));
}

OVFieldName OVFieldName::find(const char *name, std::size_t size)
{
    if (const uint32_t id = knownNames().find(name, size))
        return OVFieldName(id);
    return OVFieldName(otherNames().find(name, size, false));
}

const std::string &OVFieldName::str() const
{
    static const std::string none;
    if (m_id == 0)
        return none;
    const Entry *entry = entryTable().get(m_id);
    return entry ? entry->name : none;
}

} // namespace Corvane
