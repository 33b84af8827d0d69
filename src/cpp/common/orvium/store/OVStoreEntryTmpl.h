#pragma once

#include "common/orvium/store/FakeMutex.h"
#include "common/orvium/store/OVFieldList.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Corvane {

// A bag of named fields, one list per kind of value, keyed by the database column that stores
// the field. The generic store reads and writes entries column by column, so it never needs the
// concrete record type. A cache holds hundreds of thousands of these at once, hence flat lists
// keyed by interned names rather than maps keyed by copies of the names.
template<class LockPolicy>
class OVStoreEntryTmpl
{
public:
    using TextFields = OVFieldList<std::string>;
    using Int32Fields = OVFieldList<int32_t>;
    using Int64Fields = OVFieldList<int64_t>;

    OVStoreEntryTmpl() = default;
    OVStoreEntryTmpl(const OVStoreEntryTmpl &other) = default;
    OVStoreEntryTmpl &operator=(const OVStoreEntryTmpl &other) = default;
    virtual ~OVStoreEntryTmpl() = default;

    // A new heap copy of the same dynamic type; the caller owns it.
    virtual OVStoreEntryTmpl *clone() const { return new OVStoreEntryTmpl(*this); }

    // Present when the name is held in any of the three lists.
    bool hasField(OVFieldName name) const
    {
        return m_textFields.count(name) || m_int32Fields.count(name) || m_int64Fields.count(name);
    }
    bool hasField(const std::string &name) const { return hasField(OVFieldName::find(name)); }
    bool hasField(const char *name) const { return hasField(OVFieldName::find(name)); }

    bool hasTextField(OVFieldName name) const { return m_textFields.count(name) != 0; }
    bool hasTextField(const std::string &name) const { return hasTextField(OVFieldName::find(name)); }
    bool hasTextField(const char *name) const { return hasTextField(OVFieldName::find(name)); }
    bool hasInt32Field(OVFieldName name) const { return m_int32Fields.count(name) != 0; }
    bool hasInt32Field(const std::string &name) const { return hasInt32Field(OVFieldName::find(name)); }
    bool hasInt32Field(const char *name) const { return hasInt32Field(OVFieldName::find(name)); }
    bool hasInt64Field(OVFieldName name) const { return m_int64Fields.count(name) != 0; }
    bool hasInt64Field(const std::string &name) const { return hasInt64Field(OVFieldName::find(name)); }
    bool hasInt64Field(const char *name) const { return hasInt64Field(OVFieldName::find(name)); }

    // Absent texts read empty, absent integers read -1.
    std::string getTextField(OVFieldName name) const
    {
        std::string value;
        m_textFields.get(name, value);
        return value;
    }
    std::string getTextField(const std::string &name) const { return getTextField(OVFieldName::find(name)); }
    // The text without a copy, valid until the next change of the record's texts.
    std::string_view getTextView(OVFieldName name) const { return m_textFields.view(name); }
    std::string getTextField(const char *name) const { return getTextField(OVFieldName::find(name)); }
    int32_t getInt32Field(OVFieldName name) const
    {
        const int32_t *value = m_int32Fields.value(name);
        return value ? *value : -1;
    }
    int32_t getInt32Field(const std::string &name) const { return getInt32Field(OVFieldName::find(name)); }
    int32_t getInt32Field(const char *name) const { return getInt32Field(OVFieldName::find(name)); }
    int64_t getInt64Field(OVFieldName name) const
    {
        const int64_t *value = m_int64Fields.value(name);
        return value ? *value : -1;
    }
    int64_t getInt64Field(const std::string &name) const { return getInt64Field(OVFieldName::find(name)); }
    int64_t getInt64Field(const char *name) const { return getInt64Field(OVFieldName::find(name)); }

    void setTextField(OVFieldName name, const std::string &value) { m_textFields.set(name, value); }
    void setTextField(OVFieldName name, const char *data, std::size_t size) { m_textFields.set(name, data, size); }
    void setTextField(const std::string &name, std::string value)
    {
        setTextField(OVFieldName::intern(name), value);
    }
    void setTextField(const char *name, std::string value) { setTextField(OVFieldName::intern(name), value); }
    void setInt32Field(OVFieldName name, int32_t value) { m_int32Fields.set(name, value); }
    void setInt32Field(const std::string &name, int32_t value) { setInt32Field(OVFieldName::intern(name), value); }
    void setInt32Field(const char *name, int32_t value) { setInt32Field(OVFieldName::intern(name), value); }
    void setInt64Field(OVFieldName name, int64_t value) { m_int64Fields.set(name, value); }
    void setInt64Field(const std::string &name, int64_t value) { setInt64Field(OVFieldName::intern(name), value); }
    void setInt64Field(const char *name, int64_t value) { setInt64Field(OVFieldName::intern(name), value); }

    // Room for that many fields of each kind, so that filling a record allocates each list once.
    void reserveFields(std::size_t texts, std::size_t int32s, std::size_t int64s, std::size_t textBytes = 0)
    {
        m_textFields.reserve(texts);
        m_textFields.reserveBytes(textBytes);
        m_int32Fields.reserve(int32s);
        m_int64Fields.reserve(int64s);
    }

    // Iterated in byte-wise order of the names, as pairs of name and value.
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
