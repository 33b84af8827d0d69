/*
 * Tests the item codec: media lists, three readers of the change feed, and the answers to saving a
 * folder, finding the root folder and uploading a file. Most tests run a reader over a table of
 * good and failing texts, then check the output values, which are declared outside the table and
 * so hold what the last row left. The readers differ in which statuses they write and when, and
 * the tables record those differences. A status that still reads Untouched means that the reader
 * did not write one, on success as well as on failure.
 */
#include "common/orvium/codec/OVItemJsonParser.h"

#include "common/orvium/codec/CodecTestSupport.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/LogCapture.h"

#include <gtest/gtest.h>

using namespace Corvane;
using namespace CodecTest;

namespace {

using Ids = std::vector<std::string>;

} // namespace

TEST(OVItemJsonParserTest, mediaListReaderTable)
{
    OVItemJsonParser parser;
    runItemListTable(parser, "items/media.json",
                     [&](const std::string &text, CacheItemsList &list, ESMPStatus &status) {
                         return parser.parseGetMediaListObject(text, list, status);
                     });
}

TEST(OVItemJsonParserTest, malformedEnvelopeIsLoggedWithTheItemParsersWords)
{
    OVItemJsonParser parser;
    // The capture has to exist before the read, since the messages are written during it.
    LogCapture log;
    CacheItemsList list;
    auto status = static_cast<ESMPStatus>(Untouched);
    EXPECT_FALSE(parser.parseGetMediaListObject(fixture(MalformedEnvelope), list, status));
    // One failed read leaves two messages, the first naming the missing field and the second the
    // list read that gave up because of it. The function name and the text are matched run
    // together, just as they are logged.
    EXPECT_TRUE(log.contains(el::Level::Error, "checkErrorMessageError parsing JSON message: no \"code\" field"));
    EXPECT_TRUE(log.contains(el::Level::Error, "parseItemsListObject: error parsing json object"));
}

TEST(OVItemJsonParserTest, fileObjectsReadWithStringOrNumberIdAndNfcNames)
{
    OVItemJsonParser parser;
    CacheItemsList list;
    auto status = static_cast<ESMPStatus>(Untouched);
    ASSERT_TRUE(parser.parseGetMediaListObject(fixture("items/media.json"), list, status));
    ASSERT_EQ(list.size(), 3u);

    const OVSyncItemInfo &first = recordAt<OVSyncItemInfo>(list, 0);
    EXPECT_EQ(first.getGuid(), "2001");
    // The comparison is by bytes: C3 A9 is é as a single code point, so a name left as e with a
    // combining accent (65 CC 81) would not match.
    EXPECT_EQ(first.getName(), "R\xC3\xA9sum\xC3\xA9.pdf");  // precomposed é
    EXPECT_EQ(first.getRemoteItemUrl(), "https://files.example/d/2001");
    EXPECT_EQ(first.getSize(), 12345);
    EXPECT_EQ(first.getModificationDate(), 1700000001999);
    // Whole seconds of the modification date above: 1700000001999 ms gives 1700000001, with the
    // 999 ms dropped.
    EXPECT_EQ(first.getServerLastUpdate(), 1700000001);
    EXPECT_EQ(first.getCreationDate(), 1690000000000);
    EXPECT_EQ(first.getServerModificationDate(), 1699999999000);
    EXPECT_EQ(first.getParentFolderGuid(), "1001");
    EXPECT_EQ(first.getRemoteItemETag(), "e-2001");
    EXPECT_EQ(first.getUploadStatus(), 0);  // "V"
    EXPECT_EQ(first.getId(), 0);
    EXPECT_EQ(first.getStatus(), 10);
    // The field is present although its text is empty, which the getter alone could not tell from
    // a field never set.
    EXPECT_TRUE(first.hasTextField("luid"));
    EXPECT_EQ(first.getLuid(), "");

    const OVSyncItemInfo &second = recordAt<OVSyncItemInfo>(list, 1);
    EXPECT_EQ(second.getGuid(), "2002");
    EXPECT_EQ(second.getParentFolderGuid(), "1002");
    EXPECT_EQ(second.getUploadStatus(), 1) << "no status means uploaded";
    EXPECT_EQ(second.getCreationDate(), 0);
    EXPECT_EQ(second.getServerLastUpdate(), 2);
    EXPECT_FALSE(second.hasField("remote_item_etag"));

    const OVSyncItemInfo &third = recordAt<OVSyncItemInfo>(list, 2);
    // Three cases are kept apart in these records: the letter V gives 0, no status at all gives 1,
    // and an empty one gives -1.
    EXPECT_EQ(third.getUploadStatus(), -1) << "an empty status letter is not a known status";
    EXPECT_EQ(third.getSize(), 0);
    EXPECT_FALSE(third.hasField("parent_guid"));
}

TEST(OVItemJsonParserTest, changeFeedReaderTable)
{
    // For the server's error envelope this reader returns false but writes status 0, so the status
    // alone does not tell failure from success; the result and the error code do.
    OVItemJsonParser parser;
    Ids newIds, updatedIds, deletedIds;
    int64_t time = -1;
    runReaderTable(parser,
                   withEnvelopeRows({3, 2, 3, 0},
                                    {
                                        {NoData, false, 4, "", ""},
                                        {"changes/no-time.json", false, 4, "", ""},
                                        {"changes/feed.json", true, Untouched, "", ""},
                                    }),
                   [&](const std::string &text, ESMPStatus &status) {
                       // Each row starts with empty lists, so the ids checked after the table come
                       // from its last row, the valid feed.
                       newIds.clear(), updatedIds.clear(), deletedIds.clear();
                       return parser.parseItemsChangesObject(text, "file", newIds, updatedIds, deletedIds, time,
                                                             status);
                   });
    EXPECT_EQ(newIds, (Ids{"5", "6"}));
    EXPECT_EQ(updatedIds, Ids{});
    EXPECT_EQ(deletedIds, (Ids{"7", "8"})) << "trashed ids follow the deleted ones";
    EXPECT_EQ(time, 1700000000);

    auto status = static_cast<ESMPStatus>(Untouched);
    // The text is the valid feed, so it is the empty source name alone that makes this call fail.
    EXPECT_FALSE(parser.parseItemsChangesObject(fixture("changes/feed.json"), "", newIds, updatedIds, deletedIds,
                                                time, status));
    EXPECT_EQ(status, ESMP_EMPTY_PARAMETER);

    newIds.clear();
    ASSERT_TRUE(parser.parseItemsChangesObject(fixture("changes/responsetime-text.json"), "file", newIds,
                                               updatedIds, deletedIds, time, status));
    EXPECT_EQ(time, 2) << "a text time is its leading number of milliseconds";

    // Only the list checked below is cleared; the others may still hold ids from the calls before.
    updatedIds.clear();
    ASSERT_TRUE(parser.parseItemsChangesObject(fixture("changes/feed.json"), "picture", newIds, updatedIds,
                                               deletedIds, time, status));
    EXPECT_EQ(updatedIds, Ids{"2"}) << "elements that are no ids are left out";
}

TEST(OVItemJsonParserTest, pendingChangesReaderTable)
{
    OVItemJsonParser parser;
    Ids changed;
    int64_t time = -1;
    // The answer keeps the order asked for. The feed's audio source is empty, so of these seven
    // names six come back.
    const Ids asked{"picture", "video", "audio", "file", "folder", "profile", "feature"};
    // Unlike parseItemsChangesObject, this reader refuses the feed whose response time is a text,
    // with status 4, and writes 5 for the server's error envelope.
    runReaderTable(parser,
                   withEnvelopeRows({3, 2, 3, 5},
                                    {
                                        {NoData, false, 4, "", ""},
                                        {"changes/responsetime-text.json", false, 4, "", ""},
                                        {"changes/feed.json", true, Untouched, "", ""},
                                    }),
                   [&](const std::string &text, ESMPStatus &status) {
                       changed.clear();
                       return parser.parseItemsChangesObjectForPendingChanges(text, asked, changed, time, status);
                   });
    EXPECT_EQ(changed, (Ids{"picture", "video", "file", "folder", "profile", "feature"}));
    EXPECT_EQ(time, 1700000000);

    changed.clear();
    auto status = static_cast<ESMPStatus>(Untouched);
    ASSERT_TRUE(parser.parseItemsChangesObjectForPendingChanges(fixture("changes/feed.json"), {"file", "audio"},
                                                                changed, time, status));
    EXPECT_EQ(changed, Ids{"file"}) << "profile and feature only when asked; an empty source is no change";
}

TEST(OVItemJsonParserTest, getChangesReaderTable)
{
    OVItemJsonParser parser;
    GetChangesResponse changes;
    int64_t time = -1;
    runReaderTable(parser,
                   withEnvelopeRows({3, 2, 3, 0},
                                    {
                                        {NoData, false, 4, "", ""},
                                        {"changes/feed.json", true, Untouched, "", ""},
                                    }),
                   [&](const std::string &text, ESMPStatus &status) {
                       return parser.parseGetChanges(text, changes, time, status);
                   });
    // File changes gather several sources of the feed: 5 and 6 are the ids read above for the
    // source file, and 2 is the updated id of picture.
    EXPECT_EQ(changes.fileChanges.newIds, (Ids{"1", "5", "6"}));
    EXPECT_EQ(changes.fileChanges.updatedIds, (Ids{"2", "3"}));
    EXPECT_EQ(changes.fileChanges.deletedIds, (Ids{"7", "8"}));
    EXPECT_EQ(changes.folderChanges.newIds, Ids{"10"});
    EXPECT_EQ(changes.folderChanges.updatedIds, Ids{"11"});
    EXPECT_EQ(changes.folderChanges.deletedIds, Ids{"12"});
    EXPECT_EQ(changes.linkChanges.newIds, Ids{"20"});
    EXPECT_EQ(changes.contactChanges.deletedIds, Ids{"30"});
    EXPECT_TRUE(changes.profileChanged);
    EXPECT_EQ(time, 1700000000);

    auto status = static_cast<ESMPStatus>(Untouched);
    // The response object still holds the feed's values here, so the read has to replace them: the
    // profile flag goes from true to false, and the deleted ids from 7 and 8 to 4 alone.
    ASSERT_TRUE(parser.parseGetChanges(fixture("changes/profile-blank.json"), changes, time, status));
    EXPECT_FALSE(changes.profileChanged) << "only the server's compact form announces a profile change";
    EXPECT_EQ(changes.fileChanges.deletedIds, Ids{"4"});
}

TEST(OVItemJsonParserTest, saveFolderReaderTable)
{
    OVItemJsonParser parser;
    std::string guid = "stale";
    uint64_t lastUpdate = 0;
    // Texts that cannot be read leave the status as it was, so a caller has to go by the result.
    // The row without an id succeeds with status 0, so success does not promise an id.
    runReaderTable(parser,
                   withEnvelopeRows({Untouched, Untouched, Untouched, 5},
                                    {
                                        {"savefolder/no-id.json", true, 0, "", ""},
                                        {"savefolder/valid.json", true, 0, "", ""},
                                    }),
                   [&](const std::string &text, ESMPStatus &status) {
                       return parser.parseSaveFolder(text, guid, &lastUpdate, status);
                   });
    EXPECT_EQ(guid, "4711");
    // This time keeps its milliseconds, unlike the last update of a listed item, which is in
    // seconds.
    EXPECT_EQ(lastUpdate, 1700000000123u);

    auto status = static_cast<ESMPStatus>(Untouched);
    // The last update may be null when the caller does not want it. An id given as a number still
    // comes back as text.
    ASSERT_TRUE(parser.parseSaveFolder(fixture("savefolder/number-id.json"), guid, nullptr, status));
    EXPECT_EQ(guid, "4712");
}

TEST(OVItemJsonParserTest, rootFolderReaderTable)
{
    OVItemJsonParser parser;
    std::string guid;
    // An answer without a magic folder is a success with status 0, not a failure.
    runReaderTable(parser,
                   withEnvelopeRows({3, 2, 2, 5},
                                    {
                                        {NoData, false, 4, "", ""},
                                        {"rootfolder/no-magic.json", true, 0, "", ""},
                                        {"rootfolder/valid.json", true, 0, "", ""},
                                    }),
                   [&](const std::string &text, ESMPStatus &status) {
                       return parser.parseGetMagicFolderGuid(text, guid, status);
                   });
    EXPECT_EQ(guid, "1001") << "the first magic folder wins";
}

TEST(OVItemJsonParserTest, uploadAnswerReaderTable)
{
    OVItemJsonParser parser;
    std::string guid;
    int64_t lastUpdate = -1;
    OVSyncItemInfo record;
    runReaderTable(parser,
                   withEnvelopeRows({Untouched, Untouched, Untouched, Untouched},
                                    {
                                        {"upload/no-metadata.json", true, Untouched, "", ""},
                                        {"upload/uploaded.json", true, Untouched, "", ""},
                                    }),
                   [&](const std::string &text, ESMPStatus &status) {
                       // A fresh record with id 5 goes into every row, so the -1 checked after the
                       // table was written by the reader and not left from an earlier row.
                       record = OVSyncItemInfo();
                       record.setId(5);
                       return parser.parseMediaAddItem(text, "pictures", guid, lastUpdate, status, &record);
                   });
    EXPECT_EQ(guid, "2001");
    EXPECT_EQ(lastUpdate, 1700000002);
    EXPECT_EQ(record.getId(), -1);
    EXPECT_EQ(record.getName(), "IMG.JPG");
    EXPECT_EQ(record.getRemoteItemETag(), "e1") << "the ETag comes from the metadata item";
    EXPECT_EQ(record.getParentFolderGuid(), "1001");
}

TEST(OVItemJsonParserTest, uploadAnswerByStatusLetter)
{
    OVItemJsonParser parser;
    // One status variable serves all four calls below, so finding it Untouched at the end shows
    // that none of them wrote it.
    auto status = static_cast<ESMPStatus>(Untouched);
    std::string guid;
    int64_t lastUpdate = -1;

    OVSyncItemInfo scanning;
    scanning.setId(5);
    ASSERT_TRUE(parser.parseMediaAddItem(fixture("upload/scanning.json"), "pictures", guid, lastUpdate, status,
                                         &scanning));
    EXPECT_EQ(scanning.getUploadStatus(), 0);
    EXPECT_EQ(scanning.getRemoteItemETag(), "e2");
    EXPECT_EQ(scanning.getId(), 5) << "metadata is not read while the server scans";
    EXPECT_EQ(scanning.getName(), "");
    EXPECT_EQ(lastUpdate, 1700000002) << "milliseconds given as a text are seconds too";

    OVSyncItemInfo none;
    ASSERT_TRUE(parser.parseMediaAddItem(fixture("upload/zero-items.json"), "pictures", guid, lastUpdate, status,
                                         &none));
    // The ETag is taken even when the metadata holds no item, while the id field stays unset
    // because there is nothing to fill the record from.
    EXPECT_EQ(none.getRemoteItemETag(), "e3");
    EXPECT_FALSE(none.hasField("id"));

    OVSyncItemInfo two;
    ASSERT_TRUE(parser.parseMediaAddItem(fixture("upload/two-items.json"), "pictures", guid, lastUpdate, status,
                                         &two));
    // With two metadata items the id becomes -1 as it does with one, but the guid stays empty.
    EXPECT_EQ(two.getId(), -1);
    EXPECT_EQ(two.getGuid(), "");

    OVSyncItemInfo bad;
    // The read succeeds in spite of the bad id, so a caller has to check the guid for being empty
    // before using it.
    ASSERT_TRUE(parser.parseMediaAddItem(fixture("upload/bad-id.json"), "pictures", guid, lastUpdate, status, &bad));
    EXPECT_EQ(guid, "") << "an id that is not decimal digits never becomes a guid";
    EXPECT_EQ(status, Untouched);
}

// A size that is not a non-negative integer is read as -1, which no file here can have, so that
// the item is left out and reported rather than fetched again at every refresh; a size not given
// reads 0 as before.
TEST(OVItemJsonParserTest, sizeThatIsNoNonNegativeIntegerReadsMinusOne)
{
    // Each member brings its own trailing comma, so that the empty one still leaves valid JSON.
    // 1.5 is not cut to 1, the text "12" is not converted, and 1e30 lies far beyond the 64-bit
    // limit of about 9.2e18.
    const std::pair<const char *, int64_t> rows[] = {
        {R"("size":42,)", 42}, {"", 0},        {R"("size":-3,)", -1},   {R"("size":1.5,)", -1},
        {R"("size":"12",)", -1}, {R"("size":1e30,)", -1}, {R"("size":null,)", -1}, {R"("size":true,)", -1},
    };
    for (const auto &[member, expected] : rows) {
        SCOPED_TRACE(member);
        const std::string text = std::string(R"({"data":{"media":[{"id":"7",)") + member
                                 + R"("name":"a.txt","date":1700000001000}]}})";
        OVItemJsonParser parser;
        CacheItemsList list;
        auto status = static_cast<ESMPStatus>(Untouched);
        ASSERT_TRUE(parser.parseGetMediaListObject(text, list, status));
        // The parser keeps an item with a bad size in the list; leaving it out is up to whoever
        // reads the -1.
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(recordAt<OVSyncItemInfo>(list, 0).getSize(), expected);
    }
}
