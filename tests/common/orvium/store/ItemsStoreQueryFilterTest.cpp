/*
 * Compares the WHERE text built by the query filters with exact strings, spaces included.
 * Conditions are collected with their operator and joining word, and the text is put together when
 * formatWhereClause is called, with the parent condition in front. Text values become quoted SQL
 * literals, while raw values go in as they are.
 */
#include "common/orvium/store/FolderItemsStoreQueryFilter.h"
#include "common/orvium/store/ItemsStoreQueryFilter.h"

#include <gtest/gtest.h>

using Corvane::FolderItemsStoreQueryFilter;
using Corvane::ItemsStoreQueryFilter;

TEST(ItemsStoreQueryFilter, ConditionsAndParent)
{
    ItemsStoreQueryFilter filter;
    EXPECT_EQ(filter.formatWhereClause(), "");

    filter.setFieldFilter("validation_status", "=", 0);
    filter.addFieldFilter("validation_status", "=", 5, "OR");
    EXPECT_EQ(filter.formatWhereClause(), "WHERE validation_status =0 OR validation_status =5");

    filter.setParentFolderId(42);
    // The parent condition leads the clause although it was set after the others.
    EXPECT_EQ(filter.formatWhereClause(),
              "WHERE parent_folder_id=42 AND validation_status =0 OR validation_status =5");

    // A new condition replaces the earlier ones; the parent survives.
    filter.setFieldFilter("size", ">", -3);
    EXPECT_EQ(filter.formatWhereClause(), "WHERE parent_folder_id=42 AND size >-3");

    ItemsStoreQueryFilter parentOnly;
    // This is the largest unsigned 32-bit value; handled as signed it would print as -1.
    parentOnly.setParentFolderId(4294967295u);
    EXPECT_EQ(parentOnly.formatWhereClause(), "WHERE parent_folder_id=4294967295");
}

TEST(ItemsStoreQueryFilter, TextValuesAreQuotedLiterals)
{
    // Quotes inside a value are doubled so that it stays one literal. The operator is matched by
    // case: IN takes its value as a ready list, while in has the whole list quoted as a single
    // text.
    const struct { const char *op; std::string value; std::string expected; } cases[] = {
        {"=", "abc", "WHERE guid = 'abc'"},
        {"=", "a'b", "WHERE guid = 'a''b'"},
        {"=", "x' OR '1'='1", "WHERE guid = 'x'' OR ''1''=''1'"},
        {"=", "Ünïcødé ✓", "WHERE guid = 'Ünïcødé ✓'"},
        {"IN", "('a','b')", "WHERE guid IN ('a','b')"},
        {"in", "('a','b')", "WHERE guid in '(''a'',''b'')'"},
    };
    for (const auto &c : cases) {
        ItemsStoreQueryFilter filter;
        filter.setFieldFilter("guid", c.op, c.value);
        EXPECT_EQ(filter.formatWhereClause(), c.expected);
    }

    ItemsStoreQueryFilter raw;
    // The subquery must reach SQL unquoted, or it would be compared as text. The condition added
    // next is still quoted, so rawness belongs to one condition and not to the filter.
    raw.setFieldRawFilter("size", ">", "(SELECT 1)");
    raw.addFieldFilter("name", "=", std::string("n"), "AND");
    EXPECT_EQ(raw.formatWhereClause(), "WHERE size > (SELECT 1) AND name = 'n'");
}

TEST(FolderItemsStoreQueryFilter, ParentIsTheFolderColumn)
{
    FolderItemsStoreQueryFilter filter;
    filter.setParentFolderId(7);
    filter.setFieldFilter("guid", "=", std::string("g"));
    EXPECT_EQ(filter.formatWhereClause(), "WHERE parent_id=7 AND guid = 'g'");
    EXPECT_EQ(filter.formatSelectAllStatement({}, "folder_items", "", true),
              "SELECT * FROM folder_items WHERE parent_id=7 AND guid = 'g' ");
}

TEST(ItemsStoreQueryFilter, ConverterRewritesOnlyQuotedValuesOfItsField)
{
    ItemsStoreQueryFilter filter;
    filter.setFieldFilter("local_item_path", "LIKE", std::string("/root/a'%"));
    filter.addFieldFilter("guid", "=", std::string("/root/a"), "OR");
    filter.addFieldRawFilter("local_item_path", "IN", "('/root/x')", "OR");
    filter.addFieldFilter("status", "=", 1, "AND");
    // Dropping the six characters of "/root/" turns "/root/a'%" into "./a'%". The quote is doubled
    // after that, so a converter sees and returns plain text without SQL quoting.
    filter.setTextValueConverter("local_item_path", [](const std::string &value) { return "./" + value.substr(6); });
    EXPECT_EQ(filter.formatWhereClause(), "WHERE local_item_path LIKE './a''%' OR guid = '/root/a' OR "
                                          "local_item_path IN ('/root/x') AND status =1");
    // Removing the converter brings the first text back, which shows that conversion happens while
    // formatting and leaves the stored values alone.
    filter.setTextValueConverter("local_item_path", nullptr);
    EXPECT_EQ(filter.formatWhereClause(), "WHERE local_item_path LIKE '/root/a''%' OR guid = '/root/a' OR "
                                          "local_item_path IN ('/root/x') AND status =1");
}
