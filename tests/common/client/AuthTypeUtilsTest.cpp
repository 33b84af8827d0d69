/*
 * Checks how authentication type names map to AuthType: a table runs names through validation and
 * lookup, and the default name then goes through the same two calls. An unknown name is reported
 * as invalid yet still resolves to Sapi, so only isValidAuthType can tell a fallback from a real
 * "sapi".
 */
#include "common/client/AuthTypeUtils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase
{
    std::string name;
    bool valid;
    AuthType type;
};

} // namespace

TEST(AuthTypeUtilsTest, NamesMapExactlyAndUnknownOnesFallBackToThePasswordLogin)
{
    // The last row gives its length, 8, so the embedded null stays in the string; a comparison
    // that stopped at the null would accept it as "oauth2".
    const NameCase cases[] = {
        {"sapi", true, AuthType::Sapi},
        {"oauth2", true, AuthType::OAuth2},
        {"OAuth2", false, AuthType::Sapi},
        {"SAPI", false, AuthType::Sapi},
        {"oauth2 ", false, AuthType::Sapi},
        {"", false, AuthType::Sapi},
        {std::string("oauth2\0x", 8), false, AuthType::Sapi},
    };
    for (const NameCase &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AuthTypeUtils::isValidAuthType(row.name), row.valid);
        EXPECT_EQ(AuthTypeUtils::getAuthTypeByName(row.name), row.type);
    }
    EXPECT_EQ(static_cast<int32_t>(AuthType::Sapi), 0);
    EXPECT_EQ(static_cast<int32_t>(AuthType::OAuth2), 1);
}

TEST(AuthTypeUtilsTest, DefaultNameIsValidAndMeansThePasswordLogin)
{
    const std::string name = AuthTypeUtils::getDefaultAuthTypeName();
    EXPECT_EQ(name, "sapi");
    EXPECT_TRUE(AuthTypeUtils::isValidAuthType(name));
    EXPECT_EQ(AuthTypeUtils::getAuthTypeByName(name), AuthType::Sapi);
}
