/*
 * Checks the functions that write file lists, folder lists and the changes feed as JSON text. The
 * helpers build items whose names and fields need escaping; readBack parses the produced text with
 * Qt and writes it again in compact form. Each round trip is checked twice: the rewritten text
 * must equal the original byte for byte, and the parsed fields must equal the stored item. Empty
 * lists and a quiet feed are compared with literal text.
 */
#include "tools/testserver/ItemListJson.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using testserver::StoredItem;

namespace {

// Names that need escaping, or none, or bytes beyond ASCII.
const std::vector<std::string> kNames{"plain.txt", "quote \" and back\\slash", "tab\tnew\nline\rret\b\f",
                                      std::string("ctl \x01\x1f\x7f end"), "Zoë 写真 🐱.jpg", ""};

// Builds a file whose fields vary with the id, so that mixed-up records are noticed. For id 2 that
// is status "V" and six bytes of content, for id 3 status "U" and nine bytes.
StoredItem fileNamed(const std::string &name, qint64 id)
{
    StoredItem file;
    file.id = id;
    file.kind = StoredItem::Kind::File;
    file.name = name;
    file.parentId = 7;
    file.date = 1765000000123 + id;
    file.creationDate = 1700000000000;
    file.modificationDate = 1700000001000;
    // The quote inside the etag makes the writer escape this field too, not just the name.
    file.etag = "etag-\"" + std::to_string(id);
    file.uploadStatus = id % 2 ? "U" : "V";
    file.content = std::make_shared<const std::string>(std::string(size_t(id * 3), 'x'));
    return file;
}

// A magic folder gets parent 0, any other folder parent 7. The device name wraps the name in
// quotes, so it needs escaping even for a plain name.
StoredItem folderNamed(const std::string &name, qint64 id, bool magic, qint64 linkId)
{
    StoredItem folder;
    folder.id = id;
    folder.name = name;
    folder.parentId = magic ? 0 : 7;
    folder.magic = magic;
    folder.deviceName = "laptop \"" + name + "\"";
    folder.date = 1765000000000 + id;
    folder.linkId = linkId;
    return folder;
}

// The text as Qt reads it, and as Qt would write what it read.
QJsonObject readBack(const std::string &text, std::string &rewritten)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << " in " << text;
    // QJsonObject keeps its keys sorted, so this text equals the input only if the writer puts its
    // keys in the same order and escapes as Qt does.
    rewritten = document.toJson(QJsonDocument::Compact).toStdString();
    return document.object();
}

} // namespace

TEST(ItemListJsonTest, FileRecordsReadBackAsStoredAndAsQtWouldWriteThem)
{
    std::vector<StoredItem> files;
    // Ids start at 1 and follow the order of kNames, so a record's position gives its source item.
    for (size_t i = 0; i < kNames.size(); ++i)
        files.push_back(fileNamed(kNames[i], qint64(i + 1)));
    const std::string text = testserver::fileListJson(files, "http://127.0.0.1:1234", 3);
    std::string rewritten;
    const QJsonArray media = readBack(text, rewritten).value("data").toObject().value("media").toArray();
    EXPECT_EQ(text, rewritten);
    ASSERT_EQ(media.size(), int(files.size()));
    for (int i = 0; i < media.size(); ++i) {
        const StoredItem &file = files[size_t(i)];
        const QJsonObject record = media[i].toObject();
        SCOPED_TRACE(file.name);
        // File ids are written as JSON strings, while the folder records below carry theirs as
        // numbers.
        EXPECT_EQ(record.value("id").toString().toStdString(), std::to_string(file.id));
        EXPECT_EQ(record.value("name").toString().toStdString(), file.name);
        EXPECT_EQ(record.value("etag").toString().toStdString(), file.etag);
        EXPECT_EQ(record.value("status").toString().toStdString(), file.uploadStatus);
        EXPECT_EQ(qint64(record.value("size").toDouble()), file.size());
        EXPECT_EQ(qint64(record.value("date").toDouble()), file.date);
        EXPECT_EQ(qint64(record.value("creationdate").toDouble()), file.creationDate);
        EXPECT_EQ(qint64(record.value("modificationdate").toDouble()), file.modificationDate);
        EXPECT_EQ(qint64(record.value("folder").toDouble()), file.parentId);
        // The 3 is the value that was given to fileListJson above; both calls must agree for the
        // links to be equal.
        EXPECT_EQ(record.value("url").toString().toStdString(),
                  testserver::downloadUrl("http://127.0.0.1:1234", file.id, 3));
        // The ten fields checked above are all there are, so a field added to the writer has to be
        // added here as well.
        EXPECT_EQ(record.size(), 10);
    }
}

TEST(ItemListJsonTest, FolderRecordsReadBackAsStoredAndAsQtWouldWriteThem)
{
    std::vector<StoredItem> folders;
    // The first folder is the magic one and the third carries link 55; the rest are plain folders
    // with link 0.
    for (size_t i = 0; i < kNames.size(); ++i)
        folders.push_back(folderNamed(kNames[i], qint64(i + 1), i == 0, i == 2 ? 55 : 0));
    const std::string text = testserver::folderListJson(folders);
    std::string rewritten;
    const QJsonArray records = readBack(text, rewritten).value("data").toObject().value("folders").toArray();
    EXPECT_EQ(text, rewritten);
    ASSERT_EQ(records.size(), int(folders.size()));
    for (int i = 0; i < records.size(); ++i) {
        const StoredItem &folder = folders[size_t(i)];
        const QJsonObject record = records[i].toObject();
        SCOPED_TRACE(folder.name);
        EXPECT_EQ(qint64(record.value("id").toDouble()), folder.id);
        EXPECT_EQ(record.value("name").toString().toStdString(), folder.name);
        EXPECT_EQ(record.value("devicename").toString().toStdString(), folder.deviceName);
        EXPECT_EQ(record.value("magic").toBool(), folder.magic);
        // The magic folder has no parent to name, so the key must be missing rather than 0.
        EXPECT_EQ(record.contains("parentid"), !folder.magic);
        if (!folder.magic)
            EXPECT_EQ(qint64(record.value("parentid").toDouble()), folder.parentId);
        EXPECT_EQ(qint64(record.value("date").toDouble()), folder.date);
        EXPECT_EQ(record.value("type").toString(), folder.linkId ? "link" : "plain");
        EXPECT_EQ(qint64(record.value("linkid").toDouble()), folder.linkId);
        EXPECT_EQ(record.value("access").toString(), "readwrite");
        EXPECT_TRUE(record.value("shareallowed").toBool());
        EXPECT_TRUE(record.value("linkallowed").toBool());
    }
}

TEST(ItemListJsonTest, EmptyListsAreEmptyArrays)
{
    EXPECT_EQ(testserver::fileListJson({}, "http://h", 0), R"({"data":{"media":[]}})");
    EXPECT_EQ(testserver::folderListJson({}), R"({"data":{"folders":[]}})");
}

TEST(ItemListJsonTest, TheChangesFeedListsWhatWasAskedForAsQtWouldWriteIt)
{
    testserver::ServerState::ChangeSet changes;
    // The ids are not in ascending order, which shows that the feed keeps the order it is given.
    changes.sources["file"].added = {101100, 101099, 7};
    changes.sources["file"].trashed = {3};
    changes.sources["folder"].updated = {1};
    changes.sources["folder"].deleted = {2, 4};
    changes.sources["picture"].added = {9}; // not asked for
    // operator[] creates an empty entry here. Although "video" is asked for, a source without ids
    // must be left out of the feed.
    changes.sources["video"]; // nothing changed
    const std::string text = testserver::changesJson(changes, {"video", "folder", "file", "audio"}, true, true,
                                                     1765000000123, 1765000000456);
    std::string rewritten;
    const QJsonObject feed = readBack(text, rewritten);
    EXPECT_EQ(text, rewritten);
    EXPECT_EQ(qint64(feed.value("requesttime").toDouble()), 1765000000123);
    EXPECT_EQ(qint64(feed.value("responsetime").toDouble()), 1765000000456);
    const QJsonObject data = feed.value("data").toObject();
    // Of the four sources asked for, "video" is empty and "audio" has no entry, so neither
    // appears. keys() is sorted, hence this order.
    EXPECT_EQ(data.keys(), (QStringList{"changes", "file", "folder"}));
    // The lists are named by letter: N for added, U for updated, S for trashed and D for deleted.
    // A list without ids is left out.
    EXPECT_EQ(data.value("file").toObject(), (QJsonObject{{"N", QJsonArray{101100, 101099, 7}}, {"S", QJsonArray{3}}}));
    EXPECT_EQ(data.value("folder").toObject(), (QJsonObject{{"U", QJsonArray{1}}, {"D", QJsonArray{2, 4}}}));
    EXPECT_EQ(data.value("changes").toArray(),
              (QJsonArray{QJsonObject{{"type", "profile"}}, QJsonObject{{"type", "feature"}}}));

    // With both flags false and nothing to report for "audio", "data" stays an empty object and
    // "changes" is missing.
    const std::string quiet = testserver::changesJson(changes, {"audio"}, false, false, 1, 2);
    EXPECT_EQ(quiet, R"({"data":{},"requesttime":1,"responsetime":2})");
}
