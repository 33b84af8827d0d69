#pragma once

#include "common/orvium/store/OVFieldName.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvane {

// The fields of one kind of a record: (name, value) pairs in one flat vector, kept in byte-wise
// order of the names. A record holds a few dozen fields at most, so a scan of the interned name
// pointers beats any tree, and the vector costs a fraction of a map's nodes.
template<class T>
class OVFieldList
{
public:
    using value_type = std::pair<OVFieldName, T>;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using iterator = const_iterator;
    using size_type = std::size_t;

    const_iterator begin() const { return m_fields.begin(); }
    const_iterator end() const { return m_fields.end(); }
    size_type size() const { return m_fields.size(); }
    bool empty() const { return m_fields.empty(); }

    const_iterator find(OVFieldName name) const
    {
        return std::find_if(m_fields.begin(), m_fields.end(),
                            [name](const value_type &field) { return field.first == name; });
    }
    const_iterator find(const std::string &name) const { return find(OVFieldName::find(name)); }
    const_iterator find(const char *name) const { return find(OVFieldName::find(name)); }
    size_type count(OVFieldName name) const { return find(name) != end() ? 1 : 0; }

    // The value held under the name, null when absent.
    const T *value(OVFieldName name) const
    {
        const auto it = find(name);
        return it == end() ? nullptr : &it->second;
    }

    // Overwrites the value of a name already there, else inserts the pair in name order.
    void set(OVFieldName name, T value)
    {
        auto it = m_fields.begin();
        for (; it != m_fields.end(); ++it) {
            if (it->first == name) {
                it->second = std::move(value);
                return;
            }
        }
        it = std::find_if(m_fields.begin(), m_fields.end(),
                          [name](const value_type &field) { return name < field.first; });
        if (m_fields.size() == m_fields.capacity()) {
            // Grow in small steps: records are filled one column at a time and then live long,
            // so doubling would leave a good part of every list unused.
            const std::ptrdiff_t position = it - m_fields.begin();
            const size_type size = m_fields.size();
            m_fields.reserve(size < 12 ? size + 3 : size + size / 2);
            it = m_fields.begin() + position;
        }
        m_fields.emplace(it, name, std::move(value));
    }

    void reserve(size_type count) { m_fields.reserve(count); }

    bool operator==(const OVFieldList &other) const { return m_fields == other.m_fields; }
    bool operator!=(const OVFieldList &other) const { return m_fields != other.m_fields; }

private:
    std::vector<value_type> m_fields;
};

// The texts of a record: the names with the place of each value, and all values in one buffer.
// A record read from the cache thus makes two allocations for its texts instead of one per
// longer text, and a cache of a hundred thousand files holds a third less. Values read as views
// into the buffer, valid until the next change of the list.
template<>
class OVFieldList<std::string>
{
    struct Slot
    {
        OVFieldName name;
        uint32_t offset;
        uint32_t size;
    };

public:
    using value_type = std::pair<OVFieldName, std::string_view>;
    using size_type = std::size_t;

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = OVFieldList::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = value_type;
        using pointer = const value_type *;

        const_iterator() = default;
        const_iterator(const Slot *slot, const char *chars) : m_slot(slot), m_chars(chars) {}
        value_type operator*() const { return {m_slot->name, std::string_view(m_chars + m_slot->offset, m_slot->size)}; }
        pointer operator->() const
        {
            m_current = **this;
            return &m_current;
        }
        const_iterator &operator++()
        {
            ++m_slot;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_slot;
            return before;
        }
        bool operator==(const const_iterator &other) const { return m_slot == other.m_slot; }
        bool operator!=(const const_iterator &other) const { return m_slot != other.m_slot; }

    private:
        const Slot *m_slot = nullptr;
        const char *m_chars = nullptr;
        mutable value_type m_current;
    };
    using iterator = const_iterator;

    const_iterator begin() const { return {m_slots.data(), m_chars.data()}; }
    const_iterator end() const { return {m_slots.data() + m_slots.size(), m_chars.data()}; }
    size_type size() const { return m_slots.size(); }
    bool empty() const { return m_slots.empty(); }

    const_iterator find(OVFieldName name) const
    {
        for (const Slot &slot : m_slots) {
            if (slot.name == name)
                return {&slot, m_chars.data()};
        }
        return end();
    }
    const_iterator find(const std::string &name) const { return find(OVFieldName::find(name)); }
    const_iterator find(const char *name) const { return find(OVFieldName::find(name)); }
    size_type count(OVFieldName name) const { return find(name) != end() ? 1 : 0; }

    // Whether the name is held, and its value into text when it is.
    bool get(OVFieldName name, std::string &text) const
    {
        for (const Slot &slot : m_slots) {
            if (slot.name == name) {
                text.assign(m_chars.data() + slot.offset, slot.size);
                return true;
            }
        }
        return false;
    }

    // The value held under the name (empty when absent), valid until the next change of the list.
    std::string_view view(OVFieldName name) const
    {
        for (const Slot &slot : m_slots) {
            if (slot.name == name)
                return view(slot);
        }
        return std::string_view();
    }

    void set(OVFieldName name, const std::string &value) { set(name, value.data(), value.size()); }
    // Overwrites the value of a name already there (in place when it fits), else inserts the name
    // in name order.
    void set(OVFieldName name, const char *data, std::size_t size)
    {
        // A value read from this list may move with the buffer while it is copied.
        if (size > 0 && data >= m_chars.data() && data < m_chars.data() + m_chars.size()) {
            const std::string copy(data, size);
            set(name, copy.data(), copy.size());
            return;
        }
        for (Slot &slot : m_slots) {
            if (slot.name == name) {
                if (const Slot *same = equalValue(data, size, &slot)) {
                    m_unused += slot.size;
                    slot.offset = same->offset;
                    slot.size = uint32_t(size);
                } else if (size <= slot.size && !isShared(slot)) {
                    m_chars.replace(slot.offset, size, data, size);
                    m_unused += slot.size - size;
                    slot.size = uint32_t(size);
                } else if (m_chars.size() + size > m_chars.capacity()) {
                    // Written anew at the exact size, without the old value: a record read from
                    // the cache has its stored path replaced by the full one, and then lives long.
                    rewrite(&slot, data, size);
                } else {
                    m_unused += slot.size;
                    slot.offset = uint32_t(m_chars.size());
                    slot.size = uint32_t(size);
                    m_chars.append(data, size);
                    compactIfWasteful();
                }
                return;
            }
        }
        auto it = m_slots.begin();
        while (it != m_slots.end() && !(name < it->name))
            ++it;
        if (m_slots.size() == m_slots.capacity()) {
            const std::ptrdiff_t position = it - m_slots.begin();
            const size_type count = m_slots.size();
            m_slots.reserve(count < 12 ? count + 3 : count + count / 2);
            it = m_slots.begin() + position;
        }
        if (const Slot *same = equalValue(data, size, nullptr)) {
            const Slot added{name, same->offset, uint32_t(size)};
            m_slots.insert(it, added);
            return;
        }
        m_slots.insert(it, Slot{name, uint32_t(m_chars.size()), uint32_t(size)});
        // A little room ahead rather than doubling: records are filled a field at a time and
        // then live long.
        if (m_chars.size() + size > m_chars.capacity())
            m_chars.reserve(m_chars.size() + size + 48);
        m_chars.append(data, size);
    }

    void reserve(size_type count) { m_slots.reserve(count); }
    // Room for that many bytes of values, so that filling a record allocates its buffer once.
    void reserveBytes(size_type bytes) { m_chars.reserve(bytes); }

    bool operator==(const OVFieldList &other) const
    {
        if (m_slots.size() != other.m_slots.size())
            return false;
        for (size_type i = 0; i < m_slots.size(); ++i) {
            if (m_slots[i].name != other.m_slots[i].name || view(m_slots[i]) != other.view(other.m_slots[i]))
                return false;
        }
        return true;
    }
    bool operator!=(const OVFieldList &other) const { return !(*this == other); }

private:
    std::string_view view(const Slot &slot) const { return std::string_view(m_chars.data() + slot.offset, slot.size); }

    // Values outgrown leave their old bytes behind; once those are the larger part, the buffer
    // is written anew without them.
    void compactIfWasteful()
    {
        if (m_unused >= 64 && m_unused * 2 >= m_chars.size())
            rewrite(nullptr, nullptr, 0);
    }

    // Another slot holding the same non-empty value, whose bytes a new value can share: a synced
    // file's two ETags and checksum are mostly one digest, held once.
    const Slot *equalValue(const char *data, std::size_t size, const Slot *except) const
    {
        if (size < 8)
            return nullptr;
        for (const Slot &slot : m_slots) {
            if (&slot != except && slot.size == size && std::memcmp(m_chars.data() + slot.offset, data, size) == 0)
                return &slot;
        }
        return nullptr;
    }

    // Whether another slot's value lies in the bytes of this one, which then cannot be written
    // over in place.
    bool isShared(const Slot &slot) const
    {
        for (const Slot &other : m_slots) {
            if (&other != &slot && other.offset < slot.offset + slot.size && slot.offset < other.offset + other.size)
                return true;
        }
        return false;
    }

    // The buffer anew at its exact size, holding only the live values (equal ones once), with the
    // value of the slot given (if any) replaced.
    void rewrite(Slot *replaced, const char *data, std::size_t size)
    {
        std::vector<std::string_view> values;
        values.reserve(m_slots.size());
        for (const Slot &slot : m_slots)
            values.push_back(&slot == replaced ? std::string_view(data, size) : view(slot));
        std::string chars;
        std::size_t total = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (std::find(values.begin(), values.begin() + std::ptrdiff_t(i), values[i]) == values.begin() + std::ptrdiff_t(i)
                || values[i].size() < 8)
                total += values[i].size();
        }
        chars.reserve(total);
        for (std::size_t i = 0; i < values.size(); ++i) {
            Slot &slot = m_slots[i];
            uint32_t offset = uint32_t(chars.size());
            const auto earlier = std::find(values.begin(), values.begin() + std::ptrdiff_t(i), values[i]);
            if (values[i].size() >= 8 && earlier != values.begin() + std::ptrdiff_t(i))
                offset = m_slots[std::size_t(earlier - values.begin())].offset;
            else
                chars.append(values[i].data(), values[i].size());
            slot.offset = offset;
            slot.size = uint32_t(values[i].size());
        }
        m_chars.swap(chars);
        m_unused = 0;
    }

    std::vector<Slot> m_slots;
    std::string m_chars;
    size_type m_unused = 0;
};

} // namespace Corvane
