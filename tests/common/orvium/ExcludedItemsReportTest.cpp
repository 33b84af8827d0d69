/*
 * Exercises the report of left-out items through its add call and its two queries. The helpers
 * build a record from four fields and reduce a query's result to its ids, so one comparison covers
 * both which records came back and in what order. Between them the tests fix three rules: a later
 * record replaces an earlier one with the same id, a record without an id is refused, and adds
 * from two threads lose nothing.
 */
#include "common/orvium/ExcludedItemsReport.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

using Corvane::ExcludedItemInfo;
using Corvane::ExcludedItemsReport;

namespace {
ExcludedItemInfo item(const std::string &name, const std::string &id, Corvane::ExcludedItemReasonType reason,
                      bool folder = false)
{
    ExcludedItemInfo info;
    info.itemName = name;
    info.itemId = id;
    info.reason = reason;
    info.isFolder = folder;
    return info;
}

std::vector<std::string> ids(const std::vector<ExcludedItemInfo> &items)
{
    std::vector<std::string> result;
    for (const ExcludedItemInfo &info : items)
        result.push_back(info.itemId);
    return result;
}
} // namespace

TEST(ExcludedItemsReport, NewestRecordPerIdInIdOrder)
{
    ExcludedItemsReport report;
    EXPECT_TRUE(report.addExcludedItem(item("b:1", "30", Corvane::InvalidChar)));
    EXPECT_TRUE(report.addExcludedItem(item("ro", "10", Corvane::InvalidPermissions, true)));
    EXPECT_TRUE(report.addExcludedItem(item("b?2", "20", Corvane::InvalidChar)));
    // The same id under another name and reason replaces the first record, and the add still
    // returns true. Id 30 therefore leaves the InvalidChar list, where only 20 remains.
    EXPECT_TRUE(report.addExcludedItem(item("b:1 renamed", "30", Corvane::InvalidCharPath)));

    const std::vector<ExcludedItemInfo> all = report.getExcludedItemsInfo();
    EXPECT_EQ(ids(all), (std::vector<std::string>{"10", "20", "30"}));
    EXPECT_EQ(all[2], item("b:1 renamed", "30", Corvane::InvalidCharPath));

    EXPECT_EQ(ids(report.getExcludedItemsInfoByReason(Corvane::InvalidChar)), std::vector<std::string>{"20"});
    EXPECT_EQ(ids(report.getExcludedItemsInfoByReason(Corvane::InvalidPermissions)), std::vector<std::string>{"10"});
    EXPECT_TRUE(report.getExcludedItemsInfoByReason(Corvane::MovedSharedFolder).empty());
}

TEST(ExcludedItemsReport, RecordWithoutIdIsRefused)
{
    LogCapture log;
    ExcludedItemsReport report;
    EXPECT_FALSE(report.addExcludedItem(item("nameless", "", Corvane::InvalidChar)));
    EXPECT_TRUE(report.getExcludedItemsInfo().empty());
    EXPECT_TRUE(log.contains(el::Level::Error, "addExcludedItem: missing item id"));
}

// Checksum workers of reconcile add from two threads at once.
TEST(ExcludedItemsReport, ConcurrentAddsKeepEveryRecord)
{
    ExcludedItemsReport report;
    auto add = [&report](int first) {
        for (int i = first; i < first + 500; ++i)
            report.addExcludedItem(item("n", std::to_string(i), Corvane::InvalidChar));
    };
    // The ranges 0 to 499 and 500 to 999 do not overlap, so a lost record can't pass for a
    // replaced one.
    std::thread a(add, 0), b(add, 500);
    a.join();
    b.join();
    EXPECT_EQ(report.getExcludedItemsInfo().size(), 1000u);
}
