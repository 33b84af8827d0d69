#pragma once

#include <string>
#include <vector>

namespace Corvane {

// Builds the SELECT with which a store reads the rows of its table. The base selects every row;
// the stores' filters supply a WHERE clause.
class QueryFilter
{
public:
    virtual ~QueryFilter() = default;

    // The condition part including its keyword; empty for the base.
    virtual std::string formatWhereClause() const;
    // "SELECT " projection " FROM " table " " where " " order-by; both blanks are always written.
    virtual std::string formatSelectAllStatement(const std::vector<std::string> &columns,
                                                 const std::string &tableName,
                                                 const std::string &orderColumn,
                                                 bool descending) const;
    // "*" for no columns; otherwise table-qualified names joined by ",", expressions unchanged.
    virtual std::string formatProjection(const std::vector<std::string> &columns,
                                         const std::string &tableName) const;
    virtual std::string formatOrderBy(const std::string &orderColumn, bool descending) const;
};

} // namespace Corvane
