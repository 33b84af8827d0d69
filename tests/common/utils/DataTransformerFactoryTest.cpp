/*
 * Checks the factory that hands out encoders and decoders by name, then the transforms themselves.
 * Lengths travel through a TransformationInfo: the caller sets size to the input length and a
 * successful transform replaces it with the output length. The last-error state outlives a call,
 * so the name test resets it before each call whose code it checks.
 */
#include "common/base/LastError.h"
#include "common/utils/DataTransformerFactory.h"

#include <gtest/gtest.h>

using namespace Corvane;

TEST(DataTransformerFactory, KnowsExactlyTheTwoNames)
{
    for (const char *name : {"b64", "des"}) {
        resetError();
        EXPECT_TRUE(DataTransformerFactory::isSupportedEncoder(name));
        EXPECT_TRUE(DataTransformerFactory::isSupportedDecoder(name));
        std::unique_ptr<DataTransformer> encoder = DataTransformerFactory::getEncoder(name);
        std::unique_ptr<DataTransformer> decoder = DataTransformerFactory::getDecoder(name);
        ASSERT_TRUE(encoder && decoder);
        EXPECT_EQ(encoder->getName(), name);
        EXPECT_EQ(decoder->getName(), name);
        EXPECT_EQ(getLastErrorCode(), 0);
    }
    // The loop variable is a std::string because the expected message is built with +. The names
    // differ from the known ones by case or a trailing space, so matching is exact.
    for (const std::string name : {"DES", "b64 ", "", "aes"}) {
        resetError();
        EXPECT_FALSE(DataTransformerFactory::isSupportedEncoder(name));
        EXPECT_FALSE(DataTransformerFactory::isSupportedDecoder(name));
        EXPECT_EQ(DataTransformerFactory::getEncoder(name), nullptr);
        EXPECT_EQ(getLastErrorCode(), 800);
        EXPECT_EQ(getLastErrorMsg(), "Data transformer '" + name + "' unknown");
        // Clears the 800 left by getEncoder, which would otherwise satisfy the getDecoder check
        // below.
        resetError();
        EXPECT_EQ(DataTransformerFactory::getDecoder(name), nullptr);
        EXPECT_EQ(getLastErrorCode(), 800);
    }
}

TEST(DataTransformerFactory, DesTransformsReportSizes)
{
    std::unique_ptr<DataTransformer> encoder = DataTransformerFactory::getEncoder("des");
    std::unique_ptr<DataTransformer> decoder = DataTransformerFactory::getDecoder("des");

    // The encoder stops at the first NUL: 7 bytes take one block, 8 bytes take two.
    for (const auto &[value, capacity] : {std::pair<std::string, int64_t>{std::string("1234567\0tail", 12), 8},
             {"12345678", 16}}) {
        TransformationInfo info;
        info.size = int64_t(value.size());
        info.password = "legacyKeyText";
        std::unique_ptr<char[]> sealed = encoder->transform(value.c_str(), info);
        ASSERT_TRUE(sealed);
        EXPECT_TRUE(info.resultIsNew);
        EXPECT_EQ(info.size, capacity);

        TransformationInfo back;
        back.size = info.size;
        // These are the first eight of the thirteen characters used to encode. Decoding succeeds,
        // so the remaining five do not affect the key.
        back.password = "legacyKe";
        std::unique_ptr<char[]> plain = decoder->transform(sealed.get(), back);
        ASSERT_TRUE(plain);
        EXPECT_EQ(std::string(plain.get(), size_t(back.size)), value.substr(0, value.find('\0')));
        // The terminator lies just past the reported size, so the buffer holds size + 1 bytes.
        EXPECT_EQ(plain[size_t(back.size)], '\0');
    }

    TransformationInfo info;
    info.size = 0;
    EXPECT_EQ(encoder->transform("x", info), nullptr);
    EXPECT_EQ(decoder->transform("x", info), nullptr);
    // Five is no multiple of the 8-byte block, so the decoder refuses it and leaves info as it
    // was.
    info.size = 5;
    EXPECT_EQ(encoder->transform(nullptr, info), nullptr);
    EXPECT_EQ(decoder->transform("12345", info), nullptr);
    EXPECT_EQ(info.size, 5);
    EXPECT_FALSE(info.resultIsNew);
}

TEST(DataTransformerFactory, Base64TransformsRoundTrip)
{
    std::unique_ptr<DataTransformer> encoder = DataTransformerFactory::getEncoder("b64");
    std::unique_ptr<DataTransformer> decoder = DataTransformerFactory::getDecoder("b64");
    // The length is given because the first byte is NUL. Ten bytes make four base64 groups, hence
    // 16 characters.
    const std::string bytes("\x00\xff\x10 binary", 10);
    TransformationInfo info;
    info.size = int64_t(bytes.size());
    std::unique_ptr<char[]> text = encoder->transform(bytes.data(), info);
    ASSERT_TRUE(text);
    EXPECT_STREQ(text.get(), "AP8QIGJpbmFyeQ==");
    EXPECT_EQ(info.size, 16);

    std::unique_ptr<char[]> decoded = decoder->transform(text.get(), info);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::string(decoded.get(), size_t(info.size)), bytes);
}
