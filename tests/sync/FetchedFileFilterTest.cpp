/*
 * Checks that two ways of ignoring unchanged server files agree: skipping them while the JSON
 * answer is parsed, and dropping them later from the list of fetched items. Each row of a table
 * gives one media element, an optional change to a cached file and whether the element must be
 * left out. The test runs the same answer through both ways against one cache and compares the
 * counts. A separate test checks the judgement made on the raw text beforehand, whether an answer
 * is sure to parse, and that the answers it accepts do parse.
 */
#include "common/orvium/codec/OVItemJsonParser.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "sync/RemoteChangeBuilder.h"
#include "sync/RemoteTestItems.h"
#include "sync/SyncUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Sync;
using namespace RemoteTestItems;

namespace {

// The cache as an earlier refresh left it: /r (1), /r/docs (10), /r/docs/a.txt (100: last update
// 100 s, ETag e1), /r/docs/é.txt (101, precomposed name, ETag e1).
CacheItemList cacheWith(const std::function<void(Corvane::OVSyncItemInfo &)> &tweak)
{
    CacheItemList cache;
    // The parameter is generic because folder and file records are different types. Path and
    // status are set before the record is moved into its cache item.
    auto add = [&cache](auto record, ItemType type, const std::string &path) {
        record->setLocalItemPath(path);
        record->setStatus(Corvane::ItemInSync);
        cache.addItem(std::make_unique<CacheSyncItem>(type, std::move(record)));
    };
    add(folderRecord("1", "r", "", 100), Dir, "/r");
    add(folderRecord("10", "docs", "1", 100), Dir, "/r/docs");
    // Changed before it is listed: the list keys each item by a view of its record's path.
    auto file = fileRecord("100", "a.txt", "10", 100, "e1");
    file->setLocalItemPath("/r/docs/a.txt");
    file->setStatus(Corvane::ItemInSync);
    // Rows without a change pass nullptr, which makes an empty std::function; calling that would
    // throw, hence the check.
    if (tweak)
        tweak(*file);
    cache.addItem(std::make_unique<CacheSyncItem>(File, std::move(file)));
    add(fileRecord("101", "\xc3\xa9.txt", "10", 100, "e1"), File, "/r/docs/\xc3\xa9.txt");
    return cache;
}

// One row of the table: what the server sends, how the cached file 100 differs from its usual
// state, and the verdict.
struct Case
{
    const char *name;
    const char *item; // one element of the answer's "media" array
    // Applied to the record of /r/docs/a.txt only, before it enters the cache; null leaves that
    // record as it is.
    std::function<void(Corvane::OVSyncItemInfo &)> tweak;
    bool leftOut;
};

// The answers give the date in milliseconds and the cache holds 100 seconds: 100000 and 101999
// still count as the same update, while 102000 and 98000 do not. A missing ETag matches only a
// cached record that has none either, but a missing last update on both sides is no match, so that
// file is kept.
const Case cases[] = {
    {"same record", R"({"id":"100","name":"a.txt","folder":10,"date":100000,"etag":"e1"})", nullptr, true},
    {"id and parent as numbers or texts", R"({"id":100,"name":"a.txt","folder":"10","date":100000,"etag":"e1"})",
     nullptr, true},
    {"last update within a second", R"({"id":"100","name":"a.txt","folder":10,"date":101999,"etag":"e1"})", nullptr,
     true},
    {"last update two seconds later", R"({"id":"100","name":"a.txt","folder":10,"date":102000,"etag":"e1"})", nullptr,
     false},
    {"last update earlier", R"({"id":"100","name":"a.txt","folder":10,"date":98000,"etag":"e1"})", nullptr, false},
    {"another ETag", R"({"id":"100","name":"a.txt","folder":10,"date":100000,"etag":"e2"})", nullptr, false},
    {"no ETag", R"({"id":"100","name":"a.txt","folder":10,"date":100000})", nullptr, false},
    {"another name", R"({"id":"100","name":"b.txt","folder":10,"date":100000,"etag":"e1"})", nullptr, false},
    {"name in another case", R"({"id":"100","name":"A.txt","folder":10,"date":100000,"etag":"e1"})", nullptr, false},
    {"another parent", R"({"id":"100","name":"a.txt","folder":11,"date":100000,"etag":"e1"})", nullptr, false},
    {"no parent", R"({"id":"100","name":"a.txt","date":100000,"etag":"e1"})", nullptr, false},
    {"not cached", R"({"id":"999","name":"a.txt","folder":10,"date":100000,"etag":"e1"})", nullptr, false},
    {"guid of a cached folder", R"({"id":"10","name":"docs","folder":1,"date":100000})", nullptr, false},
    {"decomposed name of a precomposed cached one",
     R"({"id":"101","name":"e\u0301.txt","folder":10,"date":100000,"etag":"e1"})", nullptr, true},
    {"renamed here: the server's old name is no change",
     R"({"id":"100","name":"old.txt","folder":10,"date":100000,"etag":"e1"})",
     [](Corvane::OVSyncItemInfo &file) { file.setStatus(Corvane::EItemInfoStatus(12)); }, true},
    {"renamed here, yet moved", R"({"id":"100","name":"old.txt","folder":11,"date":100000,"etag":"e1"})",
     [](Corvane::OVSyncItemInfo &file) { file.setStatus(Corvane::EItemInfoStatus(12)); }, false},
    {"cached without a last update", R"({"id":"100","name":"a.txt","folder":10,"date":0,"etag":"e1"})",
     [](Corvane::OVSyncItemInfo &file) { file.setServerLastUpdate(0); }, false},
    {"cached without an ETag", R"({"id":"100","name":"a.txt","folder":10,"date":100000})",
     [](Corvane::OVSyncItemInfo &file) { file.setRemoteItemETag(""); }, true},
};

// Adds nothing of its own; it gives the parameterized test and its instantiation below a common
// name.
class FetchedFileFilterTest : public ::testing::TestWithParam<Case>
{};

} // namespace

// A file left out of the answer as it is read is exactly one that the filter of fetched items
// would drop once made into an item: the echo of this side's own writes, and nothing else.
TEST_P(FetchedFileFilterTest, LeavesOutOnlyWhatEqualsTheCache)
{
    const Case &c = GetParam();
    const CacheItemList cache = cacheWith(c.tweak);
    // One filter, built from one cache, serves both ways, so a difference in the counts can only
    // come from how each way uses it.
    const RemoteChangeBuilder::UnchangedFilter filter(cache);
    const std::string answer = std::string(R"({"data":{"media":[)") + c.item + "]}}";
    // A row whose element were malformed would stop here instead of passing as a file that was
    // merely not left out.
    ASSERT_TRUE(Corvane::OVItemJsonParser::isSureMediaList(answer));

    Corvane::OVItemJsonParser parser;
    Corvane::CacheItemsList records;
    Corvane::ESMPStatus status = Corvane::ESMP_NO_ERROR;
    std::size_t leftOut = 0;
    // The callback is asked with the key of a file while the answer is read. A file it calls
    // unchanged is counted in leftOut and gets no record, so for the single element here the two
    // numbers always add up to 1.
    ASSERT_TRUE(parser.parseGetMediaListObject(
        answer, records, status, [&filter](const Corvane::FetchedFileKey &key) { return filter.isUnchanged(key); },
        leftOut));
    EXPECT_EQ(leftOut, c.leftOut ? 1u : 0u);
    EXPECT_EQ(records.size(), c.leftOut ? 0u : 1u);

    // The second way: without a callback everything is parsed, then converted to remote items,
    // which takes over the records, and only then filtered. For the row "same record" the filter
    // must drop 1, as the parser did.
    Corvane::CacheItemsList all;
    ASSERT_TRUE(parser.parseGetMediaListObject(answer, all, status));
    RemoteItemList fetched =
        SyncUtils::convertItemList<RemoteItemList, Corvane::OVSyncItemInfo, RemoteSyncItem>(std::move(all), File);
    EXPECT_EQ(filter.dropFrom(fetched), leftOut);
}

INSTANTIATE_TEST_SUITE_P(Table, FetchedFileFilterTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "no ETag" becomes "no_ETag". Two rows whose names differ
                             // only in punctuation would collide.
                             std::string name;
                             // The cast matters because isalnum is undefined for a negative char
                             // value.
                             for (const char *c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// An answer judged sure to read is read without failing; one that fails is never judged sure, so
// the scan never asks for more after a page it cannot read.
TEST(FetchedFileFilterTest, AnAnswerIsSureToReadOnlyWhenItReads)
{
    const struct {
        std::string answer;
        bool sure;
    } cases[] = {
        {R"({"data":{"media":[{"id":"1","name":"a","tags":[1,-2.5e3,true,false,null,{"x":"\"\\\/\b\f\n\r\t\u00e9"}]}]}})",
         true},
        {" {\"data\" : {\"media\" : [ ] } }\n", true},
        {R"({"Data":{"MEDIA":[]},"other":{"error":1}})", true},
        {R"({"data":{"media":[]},"error":{"code":"COM-1008","message":"failure"}})", false},
        {R"({"error":{"code":"SEC-1003","message":"refused"}})", false},
        {R"({"data":{"media":[{"id":"1","name":"a"})", false},
        {R"({"data":{"media":[{"id":"1","name":"a)", false},
        {R"({"data":{"media":[{"id":"1","name":"a\)", false},
        {R"({"data":{"folders":[]}})", false},
        {R"({"data":[{"media":[]}]})", false},
        {R"({"media":[]})", false},
        {R"({"data":{"media":[01]}})", false},
        {R"({"data":{"media":[1.]}})", false},
        {R"({"data":{"media":[tru]}})", false},
        {R"({"data":{"media":["\x"]}})", false},
        {R"({"data":{"media":["\u12"]}})", false},
        {"{\"data\":{\"media\":[\"a\x01\"]}}", false},
        {std::string("{\"data\":{\"media\":[\"a\0\"]}}", 24), false},
        {R"({"data":{"media":[]}} trailing)", false},
        {R"({"d\u0061ta":{"media":[]}})", false},
        {std::string(100, '[') + std::string(100, ']'), false},
        {"", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Corvane::OVItemJsonParser::isSureMediaList(c.answer), c.sure) << c.answer;
        // Only a positive verdict is a promise. For the other answers the test says nothing about
        // what the parser makes of them.
        if (!c.sure)
            continue;
        Corvane::OVItemJsonParser parser;
        Corvane::CacheItemsList records;
        Corvane::ESMPStatus status = Corvane::ESMP_NO_ERROR;
        EXPECT_TRUE(parser.parseGetMediaListObject(c.answer, records, status)) << c.answer;
    }
}
