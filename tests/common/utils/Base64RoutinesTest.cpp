/*
 * Checks the raw Base64 routines in two ways: against Qt's encoder for generated bytes, and
 * against a table of regular, padded and broken inputs. Encoding is tried both into a caller's
 * buffer and into a string, and its result is decoded again to close the circle. The table also
 * reads the last-error state, which outlives a call and is therefore reset before each row.
 */
#include "common/base/LastError.h"
#include "common/utils/Base64Routines.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstring>
#include <random>

using namespace Corvane;

TEST(Base64Routines, EncodeMatchesStandardBase64)
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated. Lengths 0 to
    // 69 cover all three remainders of a division by three, and with them each form of padding.
    std::mt19937 random(42);
    for (int length = 0; length < 70; ++length) {
        std::string bytes(size_t(length), '\0');
        for (char &c : bytes)
            c = char(random());
        const std::string expected = QByteArray(bytes.data(), length).toBase64().toStdString();

        // The extra "#" at the end shows whether the encoder writes past its text.
        std::string buffer(expected.size() + 1, '#');
        EXPECT_EQ(b64_encode(&buffer[0], bytes.data(), length), int32_t(expected.size()));
        EXPECT_EQ(buffer.substr(0, expected.size()), expected);
        EXPECT_EQ(buffer.back(), '#') << "no NUL is written";

        std::string text = "untouched";
        EXPECT_EQ(b64_encode(text, bytes.data(), uint32_t(length)), uint32_t(expected.size()));
        EXPECT_EQ(text, length == 0 ? "untouched" : expected);

        // Starting at -1 makes a decoder that never sets the count fail, even for length 0.
        int32_t count = -1;
        std::unique_ptr<char[]> decoded = b64_decode(count, expected.c_str());
        ASSERT_EQ(count, length);
        EXPECT_EQ(std::string(decoded.get(), size_t(count)), bytes);
        EXPECT_EQ(decoded[count], '\0');
    }
    EXPECT_EQ(b64_encode(nullptr, "x", -1), 0);
    std::string text = "untouched";
    EXPECT_EQ(b64_encode(text, nullptr, 3), 0u);
    EXPECT_EQ(text, "untouched");
}

TEST(Base64Routines, DecodeTable)
{
    struct Row {
        const char *input;
        std::string bytes;
        int errorCode;
        const char *message;
    };
    // Whole bytes decoded before a bad character are kept: in "QU*D" the "Q" and "U" carry 12
    // bits, which give one byte, "A", and four bits left over. Garbage ends the decoding, while a
    // group with orphaned bits is skipped and the next one is still read.
    const Row rows[] = {
        {"", "", 0, ""},
        {"QQ==", "A", 0, ""},
        {"QUI=", "AB", 0, ""},
        {"QUJD", "ABC", 0, ""},
        {"QQ==QUI=", "AAB", 0, ""},             // a padded group in the middle
        {"=AAAQUJD", "ABC", 0, ""},             // a group starting with "=" yields nothing
        {"Q===QUJD", "ABC", 1, "Orphaned bits ignored"},
        {"QUJD*UJD", "ABC", 1, "Garbage found, giving up"},
        {"QU*DQUJD", "A", 1, "Garbage found, giving up"},
        {"QUJ*", "AB", 1, "Garbage found, giving up"},
        {"QUJDQUI", "ABCAB", 0, ""},            // unpadded tail: read as if padded, never past the end
        {"QUJDQ", "ABC", 1, "Orphaned bits ignored"},
    };
    for (const Row &row : rows) {
        resetError();
        std::vector<char> buffer(strlen(row.input) + 1, '#');
        const int32_t count = b64_decode(buffer.data(), row.input);
        EXPECT_EQ(std::string(buffer.data(), size_t(count)), row.bytes) << row.input;
        // The decoder ends its output with a NUL even when it gives up early, unlike the encoder.
        EXPECT_EQ(buffer[size_t(count)], '\0') << row.input;
        EXPECT_EQ(getLastErrorCode(), row.errorCode) << row.input;
        EXPECT_EQ(getLastErrorMsg(), row.message) << row.input;
    }
}
