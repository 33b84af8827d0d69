#pragma once

#include "common/orvium/store/FakeMutex.h"

#include <cstdint>
#include <map>
#include <string>

namespace Corvane {

// A bag of named fields, one map per kind of value, keyed by the database column that stores
// the field. The generic store reads and writes entries column by column, so it never needs the
// concrete record type.
template<class LockPolicy>
class OVStoreEntryTmpl
{
public:
    using TextFields = std::map<std::string, std::string>;
    using Int32Fields = std::map<std::string, int32_t>;
    using Int64Fields = std::map<std::string, int64_t>;

    OVStoreEntryTmpl() = default;
    OVStoreEntryTmpl(const OVStoreEntryTmpl &other)
        : m_textFields(other.m_textFields)
        , m_int32Fields(other.m_int32Fields)
        , m_int64Fields(other.m_int64Fields)
    {}
    OVStoreEntryTmpl &operator=(const OVStoreEntryTmpl &other)
    {
        m_textFields = other.m_textFields;
        m_int32Fields = other.m_int32Fields;
        m_int64Fields = other.m_int64Fields;
        return *this;
    }
    virtual ~OVStoreEntryTmpl() = default;

    // A new heap copy of the same dynamic type; the caller owns it.
    virtual OVStoreEntryTmpl *clone() const { return new OVStoreEntryTmpl(*this); }

    // Present when the name is a key of any of the three maps.
    bool hasField(const std::string &name) const
    {
        return m_textFields.count(name) || m_int32Fields.count(name) || m_int64Fields.count(name);
    }
    bool hasTextField(const std::string &name) const { return m_textFields.count(name) != 0; }
    bool hasInt32Field(const std::string &name) const { return m_int32Fields.count(name) != 0; }
    bool hasInt64Field(const std::string &name) const { return m_int64Fields.count(name) != 0; }

    // Absent texts read empty, absent integers read -1.
    std::string getTextField(const std::string &name) const
    {
        const auto it = m_textFields.find(name);
        return it == m_textFields.end() ? std::string() : it->second;
    }
    int32_t getInt32Field(const std::string &name) const
    {
        const auto it = m_int32Fields.find(name);
        return it == m_int32Fields.end() ? -1 : it->second;
    }
    int64_t getInt64Field(const std::string &name) const
    {
        const auto it = m_int64Fields.find(name);
        return it == m_int64Fields.end() ? -1 : it->second;
    }

    void setTextField(const std::string &name, const std::string &value) { m_textFields[name] = value; }
    void setInt32Field(const std::string &name, int32_t value) { m_int32Fields[name] = value; }
    void setInt64Field(const std::string &name, int64_t value) { m_int64Fields[name] = value; }

    const TextFields &textFields() const { return m_textFields; }
    const Int32Fields &int32Fields() const { return m_int32Fields; }
    const Int64Fields &int64Fields() const { return m_int64Fields; }

protected:
    TextFields m_textFields;
    Int32Fields m_int32Fields;
    Int64Fields m_int64Fields;
};

using OVStoreEntry = OVStoreEntryTmpl<FakeMutex>;

} // namespace Corvane
