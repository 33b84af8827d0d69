#include "support/LogCapture.h"
#include "support/OpenSslGcm.h"

#include "common/base/LastError.h"
#include "common/utils/Base64Utils.h"
#include "common/utils/CodecUtils.h"

#include <gtest/gtest.h>

#include <easylogging++.h>

#include <vector>

using Corvane::Base64Utils;
using Corvane::CodecUtils;

namespace {

const std::string kPassPhrase = "CorbinioFaldex:alice:3d1219c7c4c5404aaa1f6d2a48adfda4";

std::string hexOfStored(const std::string &stored)
{
    return CodecUtils::fromBase64(stored);
}

} // namespace

// The stored form is what older installs have on disk: an independent implementation must open
// what the codec seals, and the codec must open what the independent one seals.
TEST(CodecUtils, StoredFormMatchesIndependentAesGcm)
{
    const std::vector<std::string> values = {
        "p", "password", std::string("with\0nul", 8), "\xc3\xa9t\xc3\xa9 \xe2\x82\xac", std::string(1000, 'x'),
    };
    for (const std::string &value : values) {
        const std::string stored = CodecUtils::encodeForSaving(value, kPassPhrase);
        const size_t hexLength = 2 * value.size() + 64;
        EXPECT_EQ(stored.size(), 4 * ((hexLength + 2) / 3));
        const std::string hex = hexOfStored(stored);
        ASSERT_EQ(hex.size(), hexLength);
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << "hex must be upper case";

        EXPECT_EQ(OpenSslGcm::openStoredSecret(stored, kPassPhrase), value);
        EXPECT_EQ(CodecUtils::decodeAfterReading(stored, kPassPhrase), value);

        const std::string foreign = OpenSslGcm::sealStoredSecret(value, kPassPhrase, std::string("fedcba9876543210", 16));
        EXPECT_EQ(CodecUtils::decodeAfterReading(foreign, kPassPhrase), value);
    }
    // A fresh IV each time.
    EXPECT_NE(CodecUtils::encodeForSaving("same", kPassPhrase), CodecUtils::encodeForSaving("same", kPassPhrase));
}

// A value sealed once and kept: if the key derivation, cipher, hex case or layout ever change,
// every secret users have stored becomes unreadable, and this fails.
TEST(CodecUtils, DecodesPinnedStoredValue)
{
    const std::string stored =
        "MkVERjg3MUFDMUEyRTMyQkFCRjQwMEZEMEFENkVCMUM0QTQ3RTJFQTMwRTBGNzNBQkMxNTdCNDg4NjhENjNGNjMwMzEzMjMzMzQzNTM2"
        "MzczODM5NjE2MjYzNjQ2NTY2";
    EXPECT_EQ(CodecUtils::decodeAfterReading(stored, "alice:3d1219c7c4c5404aaa1f6d2a48adfda4"), "pinned secret \xc3\xa9");
    EXPECT_EQ(CodecUtils::decodeAfterReading(stored, "alice:3d1219c7c4c5404aaa1f6d2a48adfda5"), "");
}

TEST(CodecUtils, TamperedOrForeignValueReadsEmpty)
{
    const std::string hex = CodecUtils::encryptAES(kPassPhrase, "secret");
    ASSERT_EQ(hex.size(), 2 * 6 + 64u);
    EXPECT_EQ(CodecUtils::decryptAES(kPassPhrase, hex), "secret");
    EXPECT_EQ(CodecUtils::decryptAES("another pass phrase", hex), "");

    // Every digit counts: ciphertext, tag and IV.
    for (size_t i = 0; i < hex.size(); ++i) {
        std::string damaged = hex;
        damaged[i] = damaged[i] == '0' ? '1' : '0';
        EXPECT_EQ(CodecUtils::decryptAES(kPassPhrase, damaged), "") << "digit " << i;
    }
}

TEST(CodecUtils, ShortAndEmptyTexts)
{
    LogCapture capture;
    EXPECT_EQ(CodecUtils::encodeForSaving("", kPassPhrase), "");
    EXPECT_EQ(CodecUtils::decodeAfterReading("", kPassPhrase), "");
    EXPECT_TRUE(capture.messages().empty());

    const std::string hex = CodecUtils::encryptAES(kPassPhrase, "secret");
    for (size_t length : {size_t(1), size_t(32)}) {
        capture.clear();
        EXPECT_EQ(CodecUtils::decryptAES(kPassPhrase, hex.substr(0, length)), "");
        ASSERT_EQ(capture.messages().size(), 1u);
        EXPECT_EQ(capture.messages()[0], "decryptAES: encrytped data should have a size at least 32");
    }
    // A sealed part shorter than its tag.
    for (size_t length : {size_t(33), size_t(63)}) {
        capture.clear();
        EXPECT_EQ(CodecUtils::decryptAES(kPassPhrase, hex.substr(hex.size() - length)), "");
        ASSERT_EQ(capture.messages().size(), 1u);
        EXPECT_EQ(capture.messages()[0].rfind("decryptAES: cannot decrypt data - ", 0), 0u) << capture.messages()[0];
        EXPECT_EQ(capture.messages()[0].find("secret"), std::string::npos);
    }
}

// Produced with: printf 'old secret: p@ss w0rd!' | openssl enc -des-ecb -provider legacy
//   -provider default -K 6c65676163794b65 -base64 -A   (the key bytes are "legacyKe")
TEST(CodecUtils, LegacyDesValueFromOpenSslDecodes)
{
    const std::string legacy = "TE7WJISWo67IQOqJWGrhjEBpUPdlja/y";
    const std::string key = "legacyKeyText"; // only the first eight bytes count
    EXPECT_EQ(CodecUtils::decodeAfterReadingDes(legacy, key), "old secret: p@ss w0rd!");
    // ECB has no IV, so the encoder must reproduce OpenSSL's text exactly.
    EXPECT_EQ(CodecUtils::encodeForSavingDes("old secret: p@ss w0rd!", key), legacy);
    EXPECT_EQ(CodecUtils::decodeAfterReadingDes(CodecUtils::encodeForSavingDes("x", "12345678"), "12345678"), "x");
}

TEST(CodecUtils, LegacyDesFailuresReturnInput)
{
    EXPECT_EQ(CodecUtils::decodeAfterReadingDes("TE7WJISWo67IQOqJWGrhjEBpUPdlja/y", ""), "TE7WJISWo67IQOqJWGrhjEBpUPdlja/y");
    EXPECT_EQ(CodecUtils::decodeAfterReadingDes("", "legacyKe"), "");
    // Seven bytes: not a whole DES block.
    const std::string sevenBytes = CodecUtils::toBase64("1234567");
    EXPECT_EQ(CodecUtils::decodeAfterReadingDes(sevenBytes, "legacyKe"), sevenBytes);
    // A whole block under the wrong key: the padding does not check (with overwhelming odds).
    EXPECT_EQ(CodecUtils::decodeAfterReadingDes("TE7WJISWo67IQOqJWGrhjEBpUPdlja/y", "otherKey"),
        "TE7WJISWo67IQOqJWGrhjEBpUPdlja/y");
    EXPECT_EQ(CodecUtils::encodeForSavingDes("plain", ""), "plain");
    EXPECT_EQ(CodecUtils::encodeForSavingDes("", "legacyKe"), "");
}

TEST(CodecUtils, Base64OfWholeDataAndOfTexts)
{
    const std::string withNul("ab\0cd", 5);
    EXPECT_EQ(CodecUtils::toBase64(withNul), "YWIAY2Q=");
    EXPECT_EQ(CodecUtils::fromBase64("YWIAY2Q="), withNul);
    EXPECT_EQ(Base64Utils::encode(withNul), "YWI=");
    EXPECT_EQ(Base64Utils::encode("user:pass"), "dXNlcjpwYXNz");
    EXPECT_EQ(Base64Utils::decode("dXNl cjpw\nYXNz"), "user:pass");
    EXPECT_EQ(Base64Utils::decode("YWIAY2Q="), withNul);
    EXPECT_EQ(Base64Utils::decode(std::string("YWI=\0Y2Q=", 9)), "ab");
}

TEST(CodecUtils, StoredFormsLeaveLastErrorAlone)
{
    setError(7, "earlier");
    CodecUtils::decodeAfterReading(CodecUtils::encodeForSaving("v", kPassPhrase), "wrong");
    CodecUtils::decryptAES(kPassPhrase, "ABC");
    Base64Utils::decode("!!!");
    CodecUtils::fromBase64("!!!");
    EXPECT_EQ(getLastErrorCode(), 7);
    EXPECT_EQ(getLastErrorMsg(), "earlier");
}
