/*
 * Tests how a content type is found from a file name or from a bare extension. The first test
 * fixes the edge cases by hand, while the second walks a tab-separated fixture and looks up each
 * pair through both calls. An unknown or absent extension is no error in either: it gives
 * application/octet-stream.
 */
#include "common/orvium/codec/OVContentType.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <set>
#include <string>

using Corvane::OVContentType;

TEST(OVContentTypeTest, namesAndExtensions)
{
    // Only the text after the last dot decides, whatever its case: archive.tar.gz is looked up as
    // gz, not as tar.gz. A leading dot counts too, so .png is an image.
    const struct {
        std::string name;
        std::string type;
    } names[] = {
        {"Photo.JPG", "image/jpeg"},
        {"archive.tar.gz", "application/octet-stream"},
        {"archive.tgz", "application/x-tar"},
        {"README", "application/octet-stream"},
        {"name.", "application/octet-stream"},
        {".bashrc", "application/octet-stream"},
        {".png", "image/png"},
        {"notes.c++", "text/x-c++src"},
        {"song.MP3", "audio/mp3"},
        {"clip.mkv", "video/x-matroska"},
        {"report.docx", "application/msword"},
        {"slides.pot", "application/vnd.ms-powerpoint"},
        {"dir.jpg/file", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (const auto &c : names)
        EXPECT_EQ(OVContentType::getContentType(c.name), c.type) << c.name;

    // One leading dot is dropped and no more: .jpg becomes jpg, but ..jpg leaves .jpg, which is
    // unknown.
    const struct {
        std::string extension;
        std::string type;
    } extensions[] = {
        {"jpg", "image/jpeg"},
        {".jpg", "image/jpeg"},
        {"..jpg", "application/octet-stream"},
        {"tar.gz", "application/octet-stream"},
        {"JpEg", "image/jpeg"},
        {".", "application/octet-stream"},
        {"", "application/octet-stream"},
        {"\xC3\x89", "application/octet-stream"},
    };
    for (const auto &c : extensions)
        EXPECT_EQ(OVContentType::getContentTypeByExtension(c.extension), c.type) << c.extension;
}

// The fixture lists every extension and type of the published table, one pair per line.
TEST(OVContentTypeTest, tableHoldsEveryPair)
{
    QFile fixture(SYNC_TEST_FIXTURES "/codec/content-types.tsv");
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly | QIODevice::Text));
    std::set<std::string> extensions;
    std::set<std::string> types;
    while (!fixture.atEnd()) {
        const QStringList pair = QString::fromUtf8(fixture.readLine()).trimmed().split('\t');
        ASSERT_EQ(pair.size(), 2);
        const std::string extension = pair[0].toStdString();
        const std::string type = pair[1].toStdString();
        extensions.insert(extension);
        types.insert(type);
        EXPECT_EQ(OVContentType::getContentTypeByExtension(extension), type) << extension;
        EXPECT_EQ(OVContentType::getContentTypeByExtension("." + extension), type) << extension;
        EXPECT_EQ(OVContentType::getContentType("Some File." + pair[0].toUpper().toStdString()), type)
            << extension;
    }
    // Sets count a repeated line once. An empty or shortened fixture would pass the loop above
    // without a failure, so these counts are what notices it.
    EXPECT_EQ(extensions.size(), 154u);
    EXPECT_EQ(types.size(), 96u);
}
