#include "core/oauth2/OAuth2NonceValidator.h"

#include "support/LogCapture.h"
#include "tools/testserver/IdentityProvider.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <string>

namespace {

using testserver::IdentityProvider;

std::string header(const std::string &alg, const std::string &kid)
{
    return R"({"alg":")" + alg + R"(","kid":")" + kid + R"(","typ":"JWT"})";
}

std::string payload(const std::string &nonce)
{
    return R"({"sub":"alice","nonce":")" + nonce + R"("})";
}

class OAuth2NonceValidatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        validator.setup({QString::fromLatin1(IdentityProvider::kKeyId)},
                        {QString::fromStdString(provider.publicKey())});
        nonce = validator.getNonce().toStdString();
    }

    // Keys are made at test time; one provider per process is enough for every case.
    static IdentityProvider provider;
    static IdentityProvider otherProvider;
    OAuth2NonceValidator validator;
    std::string nonce;
};

IdentityProvider OAuth2NonceValidatorTest::provider;
IdentityProvider OAuth2NonceValidatorTest::otherProvider;

} // namespace

TEST_F(OAuth2NonceValidatorTest, NonceIsALowerCaseUuidWithoutBracesAndNewForEachValidator)
{
    const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    EXPECT_TRUE(uuid.match(validator.getNonce()).hasMatch()) << nonce;
    EXPECT_NE(OAuth2NonceValidator().getNonce(), validator.getNonce());
}

TEST_F(OAuth2NonceValidatorTest, TokenSignedWithTheBrandKeyAndCarryingTheNoncePasses)
{
    LogCapture log;
    EXPECT_TRUE(validator.validateIdToken(provider.idToken(nonce)));
    EXPECT_TRUE(log.contains(el::Level::Info, "Nonce validation ok"));
}

TEST_F(OAuth2NonceValidatorTest, EachForgedOrForeignTokenIsRefusedWithItsReason)
{
    const std::string good = provider.sign(header("RS256", IdentityProvider::kKeyId), payload(nonce));
    const std::string goodSignature = good.substr(good.rfind('.') + 1);
    std::string upperNonce = nonce;
    for (char &c : upperNonce)
        c = char(toupper(c));
    struct Row
    {
        const char *name;
        std::string token;
        const char *logged;
    };
    const Row rows[] = {
        {"signed with another key", otherProvider.sign(header("RS256", IdentityProvider::kKeyId), payload(nonce)),
         "Signature is invalid."},
        {"payload changed after signing",
         good.substr(0, good.find('.') + 1) + IdentityProvider::base64Url(payload(nonce) + " ") + "." + goodSignature,
         "Signature is invalid."},
        {"wrong nonce", provider.sign(header("RS256", IdentityProvider::kKeyId), payload("another-nonce")),
         "Nonce mismatch"},
        {"nonce in other letter case", provider.sign(header("RS256", IdentityProvider::kKeyId), payload(upperNonce)),
         "Nonce mismatch"},
        {"no nonce", provider.sign(header("RS256", IdentityProvider::kKeyId), R"({"sub":"alice"})"),
         "Error while parsing id_token payload"},
        {"unknown key id", provider.sign(header("RS256", "idp-key-2"), payload(nonce)),
         "Can't find public key for kid=idp-key-2"},
        {"alg none", IdentityProvider::base64Url(header("none", IdentityProvider::kKeyId)) + "."
                         + IdentityProvider::base64Url(payload(nonce)) + ".",
         "Token must be signed with RS256 algorithm"},
        {"alg none with a valid signature", provider.sign(header("none", IdentityProvider::kKeyId), payload(nonce)),
         "Token must be signed with RS256 algorithm"},
        {"alg RS512", provider.sign(header("RS512", IdentityProvider::kKeyId), payload(nonce)),
         "Token must be signed with RS256 algorithm"},
        {"header without kid", provider.sign(R"({"alg":"RS256"})", payload(nonce)),
         "Error while parsing id_token header"},
        {"empty signature", good.substr(0, good.rfind('.') + 1), "Signature is invalid."},
        {"two parts", good.substr(0, good.rfind('.')), "ID Token malformed"},
        {"four parts", good + ".x", "ID Token malformed"},
        {"undecodable payload", good.substr(0, good.find('.')) + ".!!!." + goodSignature,
         "Failed to decode JWT payload"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        EXPECT_FALSE(validator.validateIdToken(row.token));
        EXPECT_TRUE(log.contains(el::Level::Error, row.logged));
    }
}

TEST_F(OAuth2NonceValidatorTest, KeyListsOfDifferentLengthsLeaveNoKey)
{
    LogCapture log;
    validator.setup({QString::fromLatin1(IdentityProvider::kKeyId), QStringLiteral("second")},
                    {QString::fromStdString(provider.publicKey())});
    EXPECT_TRUE(log.contains(el::Level::Error, "OAuth2 mismatch between kid and publickey number"));
    EXPECT_FALSE(validator.validateIdToken(provider.idToken(nonce)));
    EXPECT_TRUE(log.contains(el::Level::Error, "Can't find public key for kid="));
}

TEST_F(OAuth2NonceValidatorTest, LaterKeyOfARepeatedKeyIdCounts)
{
    validator.setup({QString::fromLatin1(IdentityProvider::kKeyId), QString::fromLatin1(IdentityProvider::kKeyId)},
                    {QString::fromStdString(otherProvider.publicKey()), QString::fromStdString(provider.publicKey())});
    EXPECT_TRUE(validator.validateIdToken(provider.idToken(nonce)));
}
