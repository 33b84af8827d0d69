/*
 * Collects comparisons in the order they are added and writes them out as SQL only when the clause
 * is asked for. The set methods clear the earlier comparisons and then go through their add
 * counterparts with an empty joiner; the parent folder is kept apart and survives them. Formatting
 * changes nothing in the filter, so it can be repeated, with another converter or parent column.
 */
#include "common/orvium/store/ItemsStoreQueryFilter.h"

#include "common/orvium/store/OVItemFields.h"

#include <sqlite3.h>

#include <new>
#include <utility>

namespace Corvane {

namespace {
// The value between single quotes with every quote inside doubled, exactly as "%q" writes it,
// so no value can end the literal and change the statement.
std::string quotedLiteral(const std::string &value)
{
    // The buffer comes from SQLite's allocator, so it is copied and then given back with
    // sqlite3_free. The value is read up to its first zero byte.
    char *quoted = sqlite3_mprintf("'%q'", value.c_str());
    if (!quoted)
        throw std::bad_alloc();
    std::string result(quoted);
    sqlite3_free(quoted);
    return result;
}
} // namespace

void ItemsStoreQueryFilter::setFieldFilter(const std::string &field, const std::string &op, int64_t value)
{
    m_conditions.clear();
    addFieldFilter(field, op, value, std::string());
}

void ItemsStoreQueryFilter::addFieldFilter(const std::string &field, const std::string &op, int64_t value,
                                           const std::string &joiner)
{
    m_conditions.push_back({joiner, field, op, ValueKind::Number, std::to_string(value)});
}

void ItemsStoreQueryFilter::setFieldFilter(const std::string &field, const std::string &op,
                                           const std::string &value)
{
    m_conditions.clear();
    addFieldFilter(field, op, value, std::string());
}

void ItemsStoreQueryFilter::addFieldFilter(const std::string &field, const std::string &op,
                                           const std::string &value, const std::string &joiner)
{
    // An IN list such as (1,2) has to stay unquoted, or it would become one string. Only the exact
    // spelling "IN" is matched.
    m_conditions.push_back({joiner, field, op, op == "IN" ? ValueKind::Raw : ValueKind::Text, value});
}

void ItemsStoreQueryFilter::setFieldRawFilter(const std::string &field, const std::string &op,
                                              const std::string &raw)
{
    m_conditions.clear();
    addFieldRawFilter(field, op, raw, std::string());
}

void ItemsStoreQueryFilter::addFieldRawFilter(const std::string &field, const std::string &op,
                                              const std::string &raw, const std::string &joiner)
{
    m_conditions.push_back({joiner, field, op, ValueKind::Raw, raw});
}

void ItemsStoreQueryFilter::setParentFolderId(uint32_t parentFolderId)
{
    m_parentFolderId = parentFolderId;
    // A flag of its own, because 0 is also an id that can be filtered on.
    m_hasParentFolder = true;
}

void ItemsStoreQueryFilter::setTextValueConverter(const std::string &field,
                                                  std::function<std::string(const std::string &)> converter)
{
    // Tested before the move below, after which the parameter's state is unspecified.
    m_convertedField = converter ? field : std::string();
    m_converter = std::move(converter);
}

std::string ItemsStoreQueryFilter::formatConditions() const
{
    std::string text;
    for (const Condition &condition : m_conditions) {
        // The first condition's joiner is never written.
        if (!text.empty())
            text += " " + condition.joiner + " ";
        text += condition.field + " " + condition.op;
        switch (condition.kind) {
        // No space is added before the number: field "size", operator ">" and 5 give "size >5".
        case ValueKind::Number:
            text += condition.value;
            break;
        case ValueKind::Raw:
            text += " " + condition.value;
            break;
        case ValueKind::Text:
            text += " "
                    + quotedLiteral(m_converter && condition.field == m_convertedField ? m_converter(condition.value)
                                                                                       : condition.value);
            break;
        }
    }
    return text;
}

std::string ItemsStoreQueryFilter::formatWhereClause() const
{
    return formatWhereClauseFor(OVItemFields::parent_folder_id_field_name);
}

std::string ItemsStoreQueryFilter::formatWhereClauseFor(const char *parentColumn) const
{
    std::string clause;
    if (m_hasParentFolder)
        clause = std::string("WHERE ") + parentColumn + "=" + std::to_string(m_parentFolderId);
    if (!m_conditions.empty()) {
        // Parent 5 and the condition above give "WHERE <parentColumn>=5 AND size >5"; with neither
        // set the clause is empty.
        clause += clause.empty() ? "WHERE " : " AND ";
        clause += formatConditions();
    }
    return clause;
}

} // namespace Corvane
