#include "common/orvium/store/ItemsStoreQueryFilter.h"

#include "common/orvium/store/OVItemFields.h"

#include <sqlite3.h>

#include <new>

namespace Corvane {

namespace {
// The value between single quotes with every quote inside doubled, exactly as "%q" writes it,
// so no value can end the literal and change the statement.
std::string quotedLiteral(const std::string &value)
{
    char *quoted = sqlite3_mprintf("'%q'", value.c_str());
    if (!quoted)
        throw std::bad_alloc();
    std::string result(quoted);
    sqlite3_free(quoted);
    return result;
}
} // namespace

void ItemsStoreQueryFilter::startCondition(const std::string &field, const std::string &op,
                                           const std::string &joiner)
{
    if (!m_conditions.empty())
        m_conditions += " " + joiner + " ";
    m_conditions += field + " " + op;
}

void ItemsStoreQueryFilter::setFieldFilter(const std::string &field, const std::string &op, int64_t value)
{
    m_conditions.clear();
    addFieldFilter(field, op, value, std::string());
}

void ItemsStoreQueryFilter::addFieldFilter(const std::string &field, const std::string &op, int64_t value,
                                           const std::string &joiner)
{
    startCondition(field, op, joiner);
    m_conditions += std::to_string(value);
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
    startCondition(field, op, joiner);
    if (op == "IN")
        m_conditions += " " + value;
    else
        m_conditions += " " + quotedLiteral(value);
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
    startCondition(field, op, joiner);
    m_conditions += " " + raw;
}

void ItemsStoreQueryFilter::setParentFolderId(uint32_t parentFolderId)
{
    m_parentFolderId = parentFolderId;
    m_hasParentFolder = true;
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
        clause += clause.empty() ? "WHERE " : " AND ";
        clause += m_conditions;
    }
    return clause;
}

} // namespace Corvane
