/*
 * Checks that the sync URL setter completes an address that has no scheme, that a password comes
 * back unchanged, and that a new object starts with proxy port 8080.
 */
#include "common/spdm/AccessConfig.h"

#include <gtest/gtest.h>

using Corvane::AccessConfig;

TEST(AccessConfig, SyncUrlAndPassword)
{
    AccessConfig access;
    EXPECT_EQ(access.getProxyPort(), 8080);
    const struct {
        const char *given;
        const char *stored;
    } urls[] = {
        {"sync.example.com", "https://sync.example.com"},
        {"http://sync.example.com/", "http://sync.example.com/"},
        {"HTTPS://SYNC.example.com", "HTTPS://SYNC.example.com"},
        {"Http://x", "Http://x"},
        {"", ""},
        {"httpx://x", "https://httpx://x"},
    };
    for (const auto &row : urls) {
        access.setSyncURL(row.given);
        EXPECT_EQ(access.getSyncURL(), row.stored) << row.given;
    }

    access.setPassword("secret \xe2\x82\xac");
    EXPECT_EQ(access.getPassword(), "secret \xe2\x82\xac");
    access.setPassword("");
    EXPECT_EQ(access.getPassword(), "");
}
