#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

namespace Corvane {

// A column name held once for the whole process. Records key their fields by these handles, so
// a record stores a 4-byte number per field instead of a copy of the name, and two names are the
// same field exactly when their handles are equal.
//
// The column names of the stores' records are interned up front into a table that is never
// changed afterwards, so looking them up takes no lock; any other name is interned on first use
// under a lock.
class OVFieldName
{
public:
    OVFieldName() = default;

    // The handle of a name, interning it if it is new.
    static OVFieldName intern(const char *name, std::size_t size);
    static OVFieldName intern(const char *name) { return intern(name, std::strlen(name)); }
    static OVFieldName intern(const std::string &name) { return intern(name.data(), name.size()); }

    // The handle of a name, or a null one for a name nobody interned (no record can hold it).
    static OVFieldName find(const char *name, std::size_t size);
    static OVFieldName find(const char *name) { return find(name, std::strlen(name)); }
    static OVFieldName find(const std::string &name) { return find(name.data(), name.size()); }

    bool isNull() const { return m_id == 0; }
    const std::string &str() const;
    const char *c_str() const { return str().c_str(); }
    operator const std::string &() const { return str(); }

    bool operator==(OVFieldName other) const { return m_id == other.m_id; }
    bool operator!=(OVFieldName other) const { return m_id != other.m_id; }
    // Plain byte-wise order of the names. The known column names are numbered in that order.
    bool operator<(OVFieldName other) const
    {
        if (m_id != 0 && other.m_id != 0 && m_id <= s_knownCount && other.m_id <= s_knownCount)
            return m_id < other.m_id;
        return str() < other.str();
    }

    friend bool operator==(OVFieldName name, const std::string &text) { return name.str() == text; }
    friend bool operator==(const std::string &text, OVFieldName name) { return name.str() == text; }
    friend bool operator==(OVFieldName name, const char *text) { return name.str() == text; }
    friend bool operator==(const char *text, OVFieldName name) { return name.str() == text; }
    friend bool operator!=(OVFieldName name, const std::string &text) { return name.str() != text; }
    friend bool operator!=(OVFieldName name, const char *text) { return name.str() != text; }
    friend std::ostream &operator<<(std::ostream &out, OVFieldName name) { return out << name.str(); }

    struct Entry
    {
        std::string name;
        // Position among the known column names in byte-wise order, -1 for any other name.
        int rank = -1;
    };

    // Numbers 1 to this one are the known column names, in byte-wise order; set once before
    // any handle exists.
    static inline uint32_t s_knownCount = 0;

private:
    explicit OVFieldName(uint32_t id) : m_id(id) {}

    // 0 for no name.
    uint32_t m_id = 0;
};

} // namespace Corvane

// The handle of a column name known at compile time, looked up once per place of use: the typed
// accessors of records run for every field of every item of a refresh.
#define OV_FIELD(name)                                                                                                 \
    ([]() -> ::Corvane::OVFieldName {                                                                                  \
        static const ::Corvane::OVFieldName handle = ::Corvane::OVFieldName::intern(name);                          \
        return handle;                                                                                                 \
    }())
