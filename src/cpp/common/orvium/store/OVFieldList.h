#pragma once

#include "common/orvium/store/OVFieldName.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Corvane {

// Every field of one record, of the three kinds (text, 32-bit and 64-bit integer): the integers
// and the names with the place of each text in one block, the bytes of all texts in a buffer of
// their own. A cache holds a record per item of the tree; one block instead of a container per
// kind saves a good part of each record. The texts stay where they are when integers or names
// are added, so that a view of a record's path stays valid while other fields change. Each kind
// is kept in byte-wise order of the names; a record holds a few dozen fields at most, so a scan
// of the interned name numbers beats any index. Text values read as views into the buffer, valid
// until the next change of the record's texts.
class OVFieldStore
{
public:
    enum Kind { Text = 0, Int32 = 1, Int64 = 2 };

    // An empty text is at offset 0, so that no slot lies beyond the bytes used.
    struct TextSlot
    {
        OVFieldName name;
        uint32_t offset;
        uint32_t size;
    };
    struct Int32Slot
    {
        OVFieldName name;
        int32_t value;
    };

    OVFieldStore() = default;
    OVFieldStore(const OVFieldStore &other);
    OVFieldStore(OVFieldStore &&other) noexcept
        : m_block(other.m_block)
        , m_chars(other.m_chars)
    {
        other.m_block = nullptr;
        other.m_chars = nullptr;
    }
    OVFieldStore &operator=(const OVFieldStore &other);
    OVFieldStore &operator=(OVFieldStore &&other) noexcept;
    ~OVFieldStore();

    std::size_t count(Kind kind) const { return m_block ? header()->count[kind] : 0; }

    // Position of the name among the fields of its kind, -1 when absent.
    int find(Kind kind, OVFieldName name) const;

    const TextSlot &textSlot(std::size_t index) const { return textSlots()[index]; }
    std::string_view textAt(std::size_t index) const
    {
        const TextSlot &slot = textSlots()[index];
        return std::string_view(chars() + slot.offset, slot.size);
    }
    const Int32Slot &int32Slot(std::size_t index) const { return int32Slots()[index]; }
    OVFieldName int64Name(std::size_t index) const { return int64Names()[index]; }
    int64_t int64At(std::size_t index) const { return int64Values()[index]; }

    void setInt32(OVFieldName name, int32_t value);
    void setInt64(OVFieldName name, int64_t value);
    // Overwrites the text of a name already there, else inserts the name in name order. Equal
    // longer texts share their bytes: a synced file's two ETags and checksum are mostly one digest;
    // a name added after its path reads from the path's last bytes.
    void setText(OVFieldName name, const char *data, std::size_t size);
    // Writes the text where the old one was, moving the texts after it: a stored path replaced by
    // the full one leaves no old bytes behind. Moves other texts, so only for a record nobody
    // holds views of (one just read).
    void replaceText(OVFieldName name, const char *data, std::size_t size);

    // Room for that many fields of each kind and bytes of texts, so that filling a record
    // allocates its block once.
    void reserve(std::size_t texts, std::size_t int32s, std::size_t int64s, std::size_t textBytes);

private:
    struct Header
    {
        uint32_t charsSize;
        uint32_t charsCapacity;
        // Bytes of texts no slot reads any more.
        uint32_t unused;
        uint16_t count[3];
        uint16_t capacity[3];
    };
    static_assert(sizeof(Header) % alignof(int64_t) == 0, "the 64-bit values follow the header");
    static_assert(std::is_trivially_copyable_v<OVFieldName>, "names are copied as bytes");

    // The block: header, 64-bit values, their names, 32-bit slots, text slots.
    static std::size_t int64NamesAt(const uint16_t *capacity)
    {
        return sizeof(Header) + capacity[Int64] * sizeof(int64_t);
    }
    static std::size_t int32At(const uint16_t *capacity)
    {
        return int64NamesAt(capacity) + capacity[Int64] * sizeof(OVFieldName);
    }
    static std::size_t textSlotsAt(const uint16_t *capacity)
    {
        return int32At(capacity) + capacity[Int32] * sizeof(Int32Slot);
    }
    static std::size_t blockSize(const uint16_t *capacity)
    {
        return textSlotsAt(capacity) + capacity[Text] * sizeof(TextSlot);
    }

    Header *header() const { return reinterpret_cast<Header *>(m_block); }
    int64_t *int64Values() const { return reinterpret_cast<int64_t *>(m_block + sizeof(Header)); }
    OVFieldName *int64Names() const { return reinterpret_cast<OVFieldName *>(m_block + int64NamesAt(header()->capacity)); }
    Int32Slot *int32Slots() const { return reinterpret_cast<Int32Slot *>(m_block + int32At(header()->capacity)); }
    TextSlot *textSlots() const { return reinterpret_cast<TextSlot *>(m_block + textSlotsAt(header()->capacity)); }
    char *chars() const { return m_chars; }

    // The block anew with these capacities (not below the counts), the fields as they were; the
    // texts stay where they are.
    void relayout(const uint16_t *capacity);
    // The text buffer at this capacity (not below the bytes used), the texts as they were.
    void resizeChars(uint32_t capacity);
    // Room for one more field of the kind; returns nothing, the block may have moved.
    void makeRoomFor(Kind kind);
    // Whether the name sorts after every name of the kind (and so is not among them): a record
    // read from the cache is filled in name order.
    bool goesLast(Kind kind, OVFieldName name) const;
    // Index at which a name absent from the kind goes, in name order.
    std::size_t insertionPoint(Kind kind, OVFieldName name) const;
    OVFieldName nameAt(Kind kind, std::size_t index) const;

    // Another slot holding the same value of at least 8 bytes, -1 when none.
    int equalText(const char *data, std::size_t size, int except) const;
    // Where a slot's value ends with the value (of at least 8 bytes), -1 when none: a name is the
    // last step of its path.
    int64_t endOfText(const char *data, std::size_t size) const;
    // Whether every slot that shares bytes with the slot lies within its value, at its end, and
    // the new value ends with those bytes too.
    bool onlySuffixesShare(std::size_t index, const char *data, std::size_t size) const;
    // Whether another slot's bytes overlap (or lie around) those of the slot.
    bool isShared(std::size_t index) const;
    // The text bytes anew at their exact size, live values only (equal ones once), with the value
    // of the slot given (if any) replaced.
    void rewrite(int replaced, const char *data, std::size_t size);
    void appendText(const char *data, std::size_t size);
    // Whether the bytes lie in this record's texts.
    bool holdsText(const char *data, std::size_t size) const;

    char *m_block = nullptr;
    char *m_chars = nullptr;
};

// One kind of a record's fields, as (name, value) pairs in byte-wise order of the names: a view
// of the record's block, valid until the next change of the record.
template<class T>
class OVFieldList
{
    static_assert(std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t> || std::is_same_v<T, std::string>,
                  "fields are texts, 32-bit or 64-bit integers");

public:
    using Value = std::conditional_t<std::is_same_v<T, std::string>, std::string_view, T>;
    using value_type = std::pair<OVFieldName, Value>;
    using size_type = std::size_t;
    static constexpr OVFieldStore::Kind kind = std::is_same_v<T, std::string> ? OVFieldStore::Text
                                               : std::is_same_v<T, int32_t>   ? OVFieldStore::Int32
                                                                              : OVFieldStore::Int64;

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = OVFieldList::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = value_type;
        using pointer = const value_type *;

        const_iterator() = default;
        const_iterator(const OVFieldStore *store, std::size_t index)
            : m_store(store)
            , m_index(index)
        {}
        value_type operator*() const
        {
            if constexpr (kind == OVFieldStore::Text)
                return {m_store->textSlot(m_index).name, m_store->textAt(m_index)};
            else if constexpr (kind == OVFieldStore::Int32)
                return {m_store->int32Slot(m_index).name, m_store->int32Slot(m_index).value};
            else
                return {m_store->int64Name(m_index), m_store->int64At(m_index)};
        }
        pointer operator->() const
        {
            m_current = **this;
            return &m_current;
        }
        const_iterator &operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const const_iterator &other) const { return m_store == other.m_store && m_index == other.m_index; }
        bool operator!=(const const_iterator &other) const { return !(*this == other); }

    private:
        const OVFieldStore *m_store = nullptr;
        std::size_t m_index = 0;
        mutable value_type m_current;
    };
    using iterator = const_iterator;

    explicit OVFieldList(const OVFieldStore &store)
        : m_store(&store)
    {}

    const_iterator begin() const { return {m_store, 0}; }
    const_iterator end() const { return {m_store, size()}; }
    size_type size() const { return m_store->count(kind); }
    bool empty() const { return size() == 0; }

    const_iterator find(OVFieldName name) const
    {
        const int index = m_store->find(kind, name);
        return index < 0 ? end() : const_iterator(m_store, std::size_t(index));
    }
    const_iterator find(const std::string &name) const { return find(OVFieldName::find(name)); }
    const_iterator find(const char *name) const { return find(OVFieldName::find(name)); }
    size_type count(OVFieldName name) const { return m_store->find(kind, name) < 0 ? 0 : 1; }

    bool operator==(const OVFieldList &other) const
    {
        if (size() != other.size())
            return false;
        for (auto a = begin(), b = other.begin(); a != end(); ++a, ++b) {
            if (*a != *b)
                return false;
        }
        return true;
    }
    bool operator!=(const OVFieldList &other) const { return !(*this == other); }

private:
    const OVFieldStore *m_store;
};

} // namespace Corvane
