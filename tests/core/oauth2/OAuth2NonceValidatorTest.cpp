/*
 * Exercises OAuth2NonceValidator with tokens that a test identity provider signs on the spot. The
 * fixture gives the validator one key id with its public key, reads back the nonce the validator
 * made, and names the issuer and client it must expect. The tests then build tokens around that
 * nonce and check both the verdict and the logged reason: first signature, algorithm and
 * structure, then issuer, audience and times, and last the key lists given to setup.
 */
#include "core/oauth2/OAuth2NonceValidator.h"

#include "support/LogCapture.h"
#include "tools/testserver/IdentityProvider.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <map>

#include <string>

namespace {

using testserver::IdentityProvider;

// The values are pasted in unescaped, so neither may hold a quote or a backslash. header("RS256",
// "idp-key-2") gives {"alg":"RS256","kid":"idp-key-2","typ":"JWT"}.
std::string header(const std::string &alg, const std::string &kid)
{
    return R"({"alg":")" + alg + R"(","kid":")" + kid + R"(","typ":"JWT"})";
}

// Carries no issuer, audience or times, so a token made from it is refused even with the right
// nonce and signature. Tests that use it must therefore check the logged reason, not just the
// refusal.
std::string payload(const std::string &nonce)
{
    return R"({"sub":"alice","nonce":")" + nonce + R"("})";
}

class OAuth2NonceValidatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The two lists run in parallel: the key id at one position belongs to the public key at
        // the same position.
        validator.setup({QString::fromLatin1(IdentityProvider::kKeyId)},
                        {QString::fromStdString(provider.publicKey())});
        // The validator makes the nonce itself, so a token can only be built after reading it
        // here.
        nonce = validator.getNonce().toStdString();
        validator.setExpectedClaims(QString::fromStdString(provider.baseUrl()), QStringLiteral("testapp-desktop"));
    }

    // Keys are made at test time; one provider per process is enough for every case.
    static IdentityProvider provider;
    // Has a key of its own but signs under the same key id, so the key lookup succeeds and only
    // the signature can give its tokens away.
    static IdentityProvider otherProvider;
    // GoogleTest makes a new fixture object for each test, so setup calls and expected claims do
    // not carry over from one test to the next.
    OAuth2NonceValidator validator;
    std::string nonce;
};

IdentityProvider OAuth2NonceValidatorTest::provider;
IdentityProvider OAuth2NonceValidatorTest::otherProvider;

} // namespace

TEST_F(OAuth2NonceValidatorTest, NonceIsALowerCaseUuidWithoutBracesAndNewForEachValidator)
{
    // The anchors make the whole text count: 32 hex digits and 4 hyphens, 36 characters, with no
    // braces or capitals around or among them.
    const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    EXPECT_TRUE(uuid.match(validator.getNonce()).hasMatch()) << nonce;
    // The temporary validator never had setup called, so this also shows that a nonce does not
    // depend on the keys.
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
    // Raw material for the rows below, which cut it at its dots into header, payload and
    // signature.
    const std::string good = provider.sign(header("RS256", IdentityProvider::kKeyId), payload(nonce));
    const std::string goodSignature = good.substr(good.rfind('.') + 1);
    // This row relies on the nonce holding at least one letter from a to f, since digits have no
    // upper case.
    std::string upperNonce = nonce;
    for (char &c : upperNonce)
        c = char(toupper(c));
    struct Row
    {
        const char *name;
        std::string token;
        const char *logged;
    };
    // The space added to the changed payload leaves its JSON and nonce intact, so only the
    // signature can fail. Cutting "h.p.s" just after the last dot gives "h.p.", still three parts
    // with an empty signature, while cutting before it gives "h.p", which is malformed. A header
    // naming another algorithm is refused even when the signature itself was made with the right
    // key.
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
        // Several rows expect the same message, so each needs a capture of its own; otherwise an
        // earlier row's message could satisfy a later one.
        LogCapture log;
        EXPECT_FALSE(validator.validateIdToken(row.token));
        EXPECT_TRUE(log.contains(el::Level::Error, row.logged));
    }
}

// What a relying party must check of a signed token beside its nonce: issuer, audience and times.
TEST_F(OAuth2NonceValidatorTest, TokenOfAnotherIssuerOrAudienceOrOutsideItsTimeIsRefused)
{
    // Read once so that all rows count from the same moment. The rows stay well away from the
    // limits, because a little time passes between building a token and checking it.
    const long long now = QDateTime::currentSecsSinceEpoch();
    // Taken from the validator so the rows follow a change of the constant. With a skew of 120,
    // the accepted late token would have expired 60 seconds ago and the refused one 180 seconds
    // ago.
    const long long skew = OAuth2NonceValidator::kClockSkewSeconds;
    const std::string issuer = provider.baseUrl();
    // The claims of a good token, then each row's changes ("-" removes a claim).
    const auto token = [&](const std::map<std::string, QJsonValue> &changes) {
        // Leaves out "nbf" and "azp", which a good token may lack; the rows that need them add
        // them as changes.
        std::map<std::string, QJsonValue> claims{{"iss", QString::fromStdString(issuer)},
                                                 {"sub", "alice"},
                                                 {"aud", "testapp-desktop"},
                                                 {"nonce", QString::fromStdString(nonce)},
                                                 {"iat", double(now)},
                                                 {"exp", double(now + 600)}};
        for (const auto &change : changes) {
            // QJsonValue compares type as well as content, so a number never matches the removal
            // mark.
            if (change.second == QJsonValue("-"))
                claims.erase(change.first);
            else
                claims[change.first] = change.second;
        }
        QJsonObject object;
        for (const auto &claim : claims)
            object.insert(QString::fromStdString(claim.first), claim.second);
        // Signing comes after the changes, so the signature fits every row and a refusal can only
        // come from the claims.
        return provider.sign(header("RS256", IdentityProvider::kKeyId),
                             QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString());
    };
    struct Row
    {
        const char *name;
        std::string token;
        const char *logged; // nullptr: accepted
    };
    // A list of several audiences needs an "azp" naming the client, and a foreign "azp" is refused
    // even beside the right single audience. The issuer is compared as exact text, so one trailing
    // slash is enough to fail.
    const Row rows[] = {
        {"good", token({}), nullptr},
        {"audience in a list with the client as authorized party",
         token({{"aud", QJsonArray{"testapp-desktop", "other"}}, {"azp", "testapp-desktop"}}), nullptr},
        {"expired a moment ago, within the clock skew", token({{"exp", double(now - skew / 2)}}), nullptr},
        {"issued a moment ahead, within the clock skew", token({{"iat", double(now + skew / 2)}}), nullptr},
        {"valid from now", token({{"nbf", double(now)}}), nullptr},
        {"expired", token({{"exp", double(now - skew - 60)}}), "ID token expired"},
        {"no expiry", token({{"exp", "-"}}), "ID token without a readable expiry"},
        {"expiry as text", token({{"exp", QString::number(now + 600)}}), "ID token without a readable expiry"},
        {"not valid yet", token({{"nbf", double(now + skew + 3600)}}), "ID token not valid yet"},
        {"issued in the future", token({{"iat", double(now + skew + 3600)}}), "ID token issued in the future"},
        {"no issue time", token({{"iat", "-"}}), "ID token without a readable issue time"},
        {"another audience", token({{"aud", "someone-else"}}), "ID token audience mismatch"},
        {"no audience", token({{"aud", "-"}}), "ID token audience mismatch"},
        {"audience list without the client", token({{"aud", QJsonArray{"a", "b"}}}), "ID token audience mismatch"},
        {"audience list without authorized party", token({{"aud", QJsonArray{"testapp-desktop", "other"}}}),
         "ID token authorized party mismatch"},
        {"authorized party of another client", token({{"azp", "someone-else"}}), "ID token authorized party mismatch"},
        {"another issuer", token({{"iss", "https://evil.example"}}), "ID token issuer mismatch"},
        {"issuer with a trailing slash", token({{"iss", QString::fromStdString(issuer + "/")}}),
         "ID token issuer mismatch"},
        {"no issuer", token({{"iss", "-"}}), "ID token issuer mismatch"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        // One validator serves all rows and five of them pass with the same nonce, so a successful
        // check must not use the nonce up.
        EXPECT_EQ(validator.validateIdToken(row.token), row.logged == nullptr);
        if (row.logged)
            EXPECT_TRUE(log.contains(el::Level::Error, row.logged));
    }
}

TEST_F(OAuth2NonceValidatorTest, KeyListsOfDifferentLengthsLeaveNoKey)
{
    LogCapture log;
    // Replaces the lists from SetUp. The first id does have a key at its position, yet it must not
    // be kept either: a mismatch drops the whole list.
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
    // The token is signed with the second key. Had the first one been kept, this would fail like
    // the row signed with another key.
    EXPECT_TRUE(validator.validateIdToken(provider.idToken(nonce)));
}
