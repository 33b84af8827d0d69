/*
 * Assembles a SELECT text from projection, condition and order, each made by a virtual method, so
 * a subclass can replace one part and keep the rest. Names are inserted unquoted and must already
 * be valid SQL.
 */
#include "common/orvium/store/QueryFilter.h"

namespace Corvane {

std::string QueryFilter::formatWhereClause() const
{
    return std::string();
}

std::string QueryFilter::formatSelectAllStatement(const std::vector<std::string> &columns,
                                                  const std::string &tableName,
                                                  const std::string &orderColumn,
                                                  bool descending) const
{
    return "SELECT " + formatProjection(columns, tableName) + " FROM " + tableName + " "
           + formatWhereClause() + " " + formatOrderBy(orderColumn, descending);
}

std::string QueryFilter::formatProjection(const std::vector<std::string> &columns,
                                          const std::string &tableName) const
{
    if (columns.empty())
        return "*";
    std::string projection;
    for (const std::string &column : columns) {
        // The comma goes before each column but the first. Table "t" with "id" and "COUNT(x)"
        // gives "t.id,COUNT(x)".
        if (!projection.empty())
            projection += ",";
        // A parenthesis marks an SQL expression, which must not be qualified.
        if (column.find('(') != std::string::npos)
            projection += column;
        else
            projection += tableName + "." + column;
    }
    return projection;
}

std::string QueryFilter::formatOrderBy(const std::string &orderColumn, bool descending) const
{
    // Without an order column the direction is ignored and the row order is left to the database.
    if (orderColumn.empty())
        return std::string();
    return "ORDER BY " + orderColumn + (descending ? " DESC" : " ASC");
}

} // namespace Corvane
