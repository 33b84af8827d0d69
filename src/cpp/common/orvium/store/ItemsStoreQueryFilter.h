#pragma once

#include "common/orvium/store/QueryFilter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Corvane {

// The media store's filter: field conditions and an optional parent folder, turned into the
// WHERE clause. Text values are always quoted as SQL literals; only the "IN" list and raw
// conditions are written as the caller gives them, and those must come from code, never from
// data.
class ItemsStoreQueryFilter : public QueryFilter
{
public:
    ItemsStoreQueryFilter() = default;
    ~ItemsStoreQueryFilter() override = default;

    void setFieldFilter(const std::string &field, const std::string &op, int64_t value);
    void addFieldFilter(const std::string &field, const std::string &op, int64_t value,
                        const std::string &joiner);
    void setFieldFilter(const std::string &field, const std::string &op, const std::string &value);
    void addFieldFilter(const std::string &field, const std::string &op, const std::string &value,
                        const std::string &joiner);
    void setFieldRawFilter(const std::string &field, const std::string &op, const std::string &raw);
    void addFieldRawFilter(const std::string &field, const std::string &op, const std::string &raw,
                           const std::string &joiner);
    void setParentFolderId(uint32_t parentFolderId);
    // Rewrites the quoted text values compared with the field when the clause is formatted: a
    // store that keeps the field in another form than its callers (local paths relative to the
    // root) sets it for the time of a query. An empty converter removes it.
    void setTextValueConverter(const std::string &field, std::function<std::string(const std::string &)> converter);

    std::string formatWhereClause() const override;

protected:
    // The clause for the given parent column name.
    std::string formatWhereClauseFor(const char *parentColumn) const;

private:
    enum class ValueKind { Number, Text, Raw };
    struct Condition
    {
        std::string joiner;
        std::string field;
        std::string op;
        ValueKind kind;
        std::string value;
    };
    std::string formatConditions() const;

    uint32_t m_parentFolderId = 0;
    bool m_hasParentFolder = false;
    std::vector<Condition> m_conditions;
    std::string m_convertedField;
    std::function<std::string(const std::string &)> m_converter;
};

} // namespace Corvane
