#include "common/orvium/store/OVFieldName.h"

#include "common/orvium/store/OVFolderItemFields.h"
#include "common/orvium/store/OVItemFields.h"
#include "common/orvium/store/OVSyncableItemFields.h"

#include <algorithm>
#include <array>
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

// The column names of the records, built once and read without a lock from then on: an
// open-addressing table far larger than the handful of names, so a probe rarely goes past its
// first slot.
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
        for (std::size_t i = 0; i < names.size(); ++i)
            m_entries.push_back(Entry{names[i], static_cast<int>(i)});
        m_slots.fill(nullptr);
        for (const Entry &entry : m_entries) {
            std::size_t slot = hashOf(entry.name.data(), entry.name.size());
            while (m_slots[slot])
                slot = (slot + 1) & mask;
            m_slots[slot] = &entry;
        }
    }

    const Entry *find(const char *name, std::size_t size) const
    {
        for (std::size_t slot = hashOf(name, size);; slot = (slot + 1) & mask) {
            const Entry *entry = m_slots[slot];
            if (!entry)
                return nullptr;
            if (entry->name.size() == size && std::memcmp(entry->name.data(), name, size) == 0)
                return entry;
        }
    }

private:
    static constexpr std::size_t slotCount = std::size_t(1) << slotBits;
    static constexpr std::size_t mask = slotCount - 1;

    std::vector<Entry> m_entries;
    std::array<const Entry *, slotCount> m_slots{};
};

const KnownNames &knownNames()
{
    // Never freed either, like the other names below.
    static const KnownNames *names = new KnownNames;
    return *names;
}

// Every other name, interned for good on first use. Never freed: records anywhere may still
// hold handles while the process ends.
class OtherNames
{
public:
    const Entry *find(const char *name, std::size_t size, bool add)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string key(name, size);
        const auto it = m_entries.find(key);
        if (it != m_entries.end())
            return it->second.get();
        if (!add)
            return nullptr;
        auto entry = std::make_unique<Entry>(Entry{key, -1});
        const Entry *result = entry.get();
        m_entries.emplace(key, std::move(entry));
        return result;
    }

private:
    std::mutex m_mutex;
    std::unordered_map<std::string, std::unique_ptr<Entry>> m_entries;
};

OtherNames &otherNames()
{
    static OtherNames *names = new OtherNames;
    return *names;
}

} // namespace

OVFieldName OVFieldName::intern(const char *name, std::size_t size)
{
    if (const Entry *entry = knownNames().find(name, size))
        return OVFieldName(entry);
    return OVFieldName(otherNames().find(name, size, true));
}

OVFieldName OVFieldName::find(const char *name, std::size_t size)
{
    if (const Entry *entry = knownNames().find(name, size))
        return OVFieldName(entry);
    return OVFieldName(otherNames().find(name, size, false));
}

const std::string &OVFieldName::empty()
{
    static const std::string none;
    return none;
}

} // namespace Corvane
