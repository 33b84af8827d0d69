#pragma once

#include "common/orvium/store/OVFieldName.h"

#include <algorithm>
#include <cstddef>
#include <string>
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

} // namespace Corvane
