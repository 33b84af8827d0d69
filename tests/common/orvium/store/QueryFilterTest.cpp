/*
 * Compares the SELECT text built by QueryFilter with exact strings, covering column lists,
 * ordering and a where clause supplied by a subclass.
 */
#include "common/orvium/store/QueryFilter.h"

#include <gtest/gtest.h>

using Corvane::QueryFilter;

TEST(QueryFilter, SelectStatements)
{
    const QueryFilter filter;
    // With no where clause, both spaces around its place remain, hence the double space.
    // Descending has no effect when the order column is empty, and count(*) is not prefixed with
    // the table name as guid is.
    const struct {
        std::vector<std::string> columns;
        std::string order;
        bool descending;
        std::string expected;
    } cases[] = {
        {{}, "", false, "SELECT * FROM media_items  "},
        {{}, "", true, "SELECT * FROM media_items  "},
        {{}, "creation_date", false, "SELECT * FROM media_items  ORDER BY creation_date ASC"},
        {{"guid", "size"}, "name", true,
         "SELECT media_items.guid,media_items.size FROM media_items  ORDER BY name DESC"},
        {{"count(*)", "guid"}, "", false, "SELECT count(*),media_items.guid FROM media_items  "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(filter.formatSelectAllStatement(c.columns, "media_items", c.order, c.descending), c.expected);
}

TEST(QueryFilter, SubclassClauseReachesTheStatement)
{
    struct Where : QueryFilter
    {
        // The override's text lands between those two spaces, giving "t WHERE x=1 " with the
        // trailing space kept.
        std::string formatWhereClause() const override { return "WHERE x=1"; }
    };
    EXPECT_EQ(Where().formatSelectAllStatement({}, "t", "", false), "SELECT * FROM t WHERE x=1 ");
}
