/*
 * Tests both directions of the folder codec: JSON lists read into folder records, and records
 * written back as a request body. The reading tests share one fixture, first for results and
 * statuses, then field by field. The writing test compares whole strings, so the order of the
 * members and the local time zone are part of what it fixes.
 */
#include "common/orvium/codec/OVFolderJsonParser.h"

#include "common/orvium/codec/CodecTestSupport.h"
#include "common/orvium/store/OVFolderItemInfo.h"

#include <gtest/gtest.h>

using namespace Corvane;
using namespace CodecTest;

TEST(OVFolderJsonParserTest, folderListReaderTable)
{
    OVFolderJsonParser parser;
    runItemListTable(parser, "items/folders.json",
                     [&](const std::string &text, CacheItemsList &list, ESMPStatus &status) {
                         return parser.parseGetFolderListObject(text, list, status);
                     });
}

TEST(OVFolderJsonParserTest, folderObjectsReadWithNumberOrStringIdAndNfcNames)
{
    OVFolderJsonParser parser;
    CacheItemsList list;
    auto status = static_cast<ESMPStatus>(Untouched);
    ASSERT_TRUE(parser.parseGetFolderListObject(fixture("items/folders.json"), list, status));
    // The count is asserted because the records below are taken by index and dereferenced.
    ASSERT_EQ(list.size(), 3u);

    const OVFolderItemInfo &root = recordAt<OVFolderItemInfo>(list, 0);
    EXPECT_EQ(root.getGuid(), "1001");
    EXPECT_TRUE(root.isMagic());
    EXPECT_EQ(root.getCreationDate(), 1700000000123);
    EXPECT_EQ(root.getModificationDate(), 1700000000123);
    EXPECT_EQ(root.getServerLastUpdate(), 1700000000);
    EXPECT_FALSE(root.hasField("parent_guid"));
    EXPECT_EQ(root.getAccess(), OVFolderItemInfo::READ_WRITE);
    EXPECT_EQ(root.getLinkId(), -1);

    const OVFolderItemInfo &cafe = recordAt<OVFolderItemInfo>(list, 1);
    EXPECT_EQ(cafe.getGuid(), "1002");
    EXPECT_EQ(cafe.getName(), "Caf\xC3\xA9");  // precomposed é
    EXPECT_FALSE(cafe.isMagic());
    EXPECT_EQ(cafe.getModificationDate(), 5999);
    // The last update is the modification date in whole seconds, cut off and not rounded: 5999 ms
    // gives 5.
    EXPECT_EQ(cafe.getServerLastUpdate(), 5);
    EXPECT_EQ(cafe.getParentFolderGuid(), "1001");
    EXPECT_EQ(cafe.getDeviceName(), "laptop");
    EXPECT_EQ(cafe.getAccess(), OVFolderItemInfo::READ_WRITE) << "\"ReadOnly\" is not an access word";
    EXPECT_FALSE(cafe.isShareAllowed());
    EXPECT_TRUE(cafe.isLinkAllowed());
    EXPECT_EQ(cafe.getShareType(), OVFolderItemInfo::LINK);
    // 4294967297 is 2 to the power of 32 plus 1, so a link id squeezed into 32 bits would read 1.
    EXPECT_EQ(cafe.getLinkId(), 4294967297) << "a link id keeps all its bits";

    const OVFolderItemInfo &shared = recordAt<OVFolderItemInfo>(list, 2);
    EXPECT_EQ(shared.getGuid(), "1003");
    EXPECT_EQ(shared.getParentFolderGuid(), "1001");
    EXPECT_EQ(shared.getAccess(), OVFolderItemInfo::READ_ONLY);
    EXPECT_EQ(shared.getShareType(), OVFolderItemInfo::SHARE);
    EXPECT_FALSE(shared.hasField("creation_date"));
}

TEST(OVFolderJsonParserTest, formatterOutputs)
{
    // Must come before the formatting, which writes local time: 1700000000 s is 22:13:20 UTC on 14
    // November 2023 and so 00:13:20 on the 15th here.
    useFixedTimeZone();
    OVFolderJsonParser parser;

    OVFolderItemInfo moved;
    moved.setGuid("1002");
    moved.setName("Photos \"2023\"");
    moved.setParentFolderGuid("1001");
    moved.setCreationDate(1700000000000);
    moved.setModificationDate(1700000060999);
    moved.setDeviceName("laptop");

    OVFolderItemInfo created;
    created.setName("New");
    // A date set to 0 is still a date and is written out, whereas the id, parent and device name
    // that were never set are left out of the body.
    created.setCreationDate(0);
    created.setModificationDate(86400000);

    const struct
    {
        const OVFolderItemInfo *folder;
        const char *expected;
    } rows[] = {
        {&moved,
         R"({"data":{"id":1002,"name":"Photos \"2023\"","parentid":1001,"magic":false,)"
         R"("creationdate":"20231115T001320","modificationdate":"20231115T001420","devicename":"laptop"}})"},
        {&created,
         R"({"data":{"name":"New","magic":false,"creationdate":"19700101T020000","modificationdate":"19700102T020000"}})"},
    };
    for (const auto &row : rows) {
        std::string body;
        EXPECT_TRUE(parser.formatItem(row.folder, body));
        EXPECT_EQ(body, row.expected);
    }
}
