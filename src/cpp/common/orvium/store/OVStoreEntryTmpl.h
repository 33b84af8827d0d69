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
// keyed by interned names, all three in one block, rather than maps keyed by copies of the names.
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
        return m_fields.find(OVFieldStore::Text, name) >= 0 || m_fields.find(OVFieldStore::Int32, name) >= 0
               || m_fields.find(OVFieldStore::Int64, name) >= 0;
    }
    bool hasField(const std::string &name) const { return hasField(OVFieldName::find(name)); }
    bool hasField(const char *name) const { return hasField(OVFieldName::find(name)); }

    bool hasTextField(OVFieldName name) const { return m_fields.find(OVFieldStore::Text, name) >= 0; }
    bool hasTextField(const std::string &name) const { return hasTextField(OVFieldName::find(name)); }
    bool hasTextField(const char *name) const { return hasTextField(OVFieldName::find(name)); }
    bool hasInt32Field(OVFieldName name) const { return m_fields.find(OVFieldStore::Int32, name) >= 0; }
    bool hasInt32Field(const std::string &name) const { return hasInt32Field(OVFieldName::find(name)); }
    bool hasInt32Field(const char *name) const { return hasInt32Field(OVFieldName::find(name)); }
    bool hasInt64Field(OVFieldName name) const { return m_fields.find(OVFieldStore::Int64, name) >= 0; }
    bool hasInt64Field(const std::string &name) const { return hasInt64Field(OVFieldName::find(name)); }
    bool hasInt64Field(const char *name) const { return hasInt64Field(OVFieldName::find(name)); }

    // Absent texts read empty, absent integers read -1.
    std::string getTextField(OVFieldName name) const
    {
        const std::string_view value = getTextView(name);
        return std::string(value.data(), value.size());
    }
    std::string getTextField(const std::string &name) const { return getTextField(OVFieldName::find(name)); }
    // The text without a copy, valid until the next change of the record's texts.
    std::string_view getTextView(OVFieldName name) const
    {
        const int index = m_fields.find(OVFieldStore::Text, name);
        return index < 0 ? std::string_view() : m_fields.textAt(std::size_t(index));
    }
    std::string getTextField(const char *name) const { return getTextField(OVFieldName::find(name)); }
    int32_t getInt32Field(OVFieldName name) const
    {
        const int index = m_fields.find(OVFieldStore::Int32, name);
        return index < 0 ? -1 : m_fields.int32Slot(std::size_t(index)).value;
    }
    int32_t getInt32Field(const std::string &name) const { return getInt32Field(OVFieldName::find(name)); }
    int32_t getInt32Field(const char *name) const { return getInt32Field(OVFieldName::find(name)); }
    int64_t getInt64Field(OVFieldName name) const
    {
        const int index = m_fields.find(OVFieldStore::Int64, name);
        return index < 0 ? -1 : m_fields.int64At(std::size_t(index));
    }
    int64_t getInt64Field(const std::string &name) const { return getInt64Field(OVFieldName::find(name)); }
    int64_t getInt64Field(const char *name) const { return getInt64Field(OVFieldName::find(name)); }

    void setTextField(OVFieldName name, const std::string &value) { m_fields.setText(name, value.data(), value.size()); }
    void setTextField(OVFieldName name, const char *data, std::size_t size) { m_fields.setText(name, data, size); }
    // The text written where the old one was, the texts after it moved: for a record nobody
    // holds views of yet, such as one just read, whose stored path is replaced by the full one.
    void replaceTextField(OVFieldName name, const std::string &value)
    {
        m_fields.replaceText(name, value.data(), value.size());
    }
    void replaceTextField(const std::string &name, const std::string &value)
    {
        replaceTextField(OVFieldName::intern(name), value);
    }
    void setTextField(const std::string &name, std::string value)
    {
        setTextField(OVFieldName::intern(name), value);
    }
    void setTextField(const char *name, std::string value) { setTextField(OVFieldName::intern(name), value); }
    void setInt32Field(OVFieldName name, int32_t value) { m_fields.setInt32(name, value); }
    void setInt32Field(const std::string &name, int32_t value) { setInt32Field(OVFieldName::intern(name), value); }
    void setInt32Field(const char *name, int32_t value) { setInt32Field(OVFieldName::intern(name), value); }
    void setInt64Field(OVFieldName name, int64_t value) { m_fields.setInt64(name, value); }
    void setInt64Field(const std::string &name, int64_t value) { setInt64Field(OVFieldName::intern(name), value); }
    void setInt64Field(const char *name, int64_t value) { setInt64Field(OVFieldName::intern(name), value); }

    // Room for that many fields of each kind and bytes of texts, so that filling a record
    // allocates once.
    void reserveFields(std::size_t texts, std::size_t int32s, std::size_t int64s, std::size_t textBytes = 0)
    {
        m_fields.reserve(texts, int32s, int64s, textBytes);
    }

    // Iterated in byte-wise order of the names, as pairs of name and value; views of the record,
    // valid until its next change.
    TextFields textFields() const { return TextFields(m_fields); }
    Int32Fields int32Fields() const { return Int32Fields(m_fields); }
    Int64Fields int64Fields() const { return Int64Fields(m_fields); }

protected:
    // All three kinds in one block.
    OVFieldStore m_fields;
};

using OVStoreEntry = OVStoreEntryTmpl<FakeMutex>;

} // namespace Corvane
