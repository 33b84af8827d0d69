#include "core/notifications/JsonMessageHandler.h"

#include <gtest/gtest.h>

TEST(JsonMessageHandlerTest, FindsTheObjectsOfOneMessage)
{
    const struct
    {
        const char *message;
        bool balanced;
        QStringList objects;
    } cases[] = {
        {R"({"x-category":"CANCEL_REFRESH"})", true, {R"({"x-category":"CANCEL_REFRESH"})"}},
        {R"({"a":1}{"b":{"c":2}})", true, {R"({"a":1})", R"({"b":{"c":2}})"}},
        {R"(noise {"a":1} more)", true, {R"({"a":1})"}},
        // Braces and quotes inside strings are text.
        {R"({"path":"a{b.txt"})", true, {R"({"path":"a{b.txt"})"}},
        {R"({"path":"x}y"}{"n":1})", true, {R"({"path":"x}y"})", R"({"n":1})"}},
        {R"({"path":"q\"{"})", true, {R"({"path":"q\"{"})"}},
        {R"({"path":"back\\"}{"n":2})", true, {R"({"path":"back\\"})", R"({"n":2})"}},
        {"{\"name\":\"\xc3\xa9t\xc3\xa9 {\"}", true, {QString::fromUtf8("{\"name\":\"\xc3\xa9t\xc3\xa9 {\"}")}},
        // A message that ends inside an object or a string, or closes more than it opens.
        {R"({"a":{"b":1})", false, {}},
        {R"({"a":"open)", false, {}},
        {R"(}{"a":1})", false, {}},
    };
    for (const auto &c : cases) {
        JsonMessageHandler handler;
        EXPECT_EQ(handler.parse(QByteArray(c.message)), c.balanced) << c.message;
        if (c.balanced)
            EXPECT_EQ(handler.getJsonMessagesList(), c.objects) << c.message;
    }
}

// Messages are NUL-framed, so a message never continues in the next one: what one message
// leaves unbalanced must not hold up the ones after it.
TEST(JsonMessageHandlerTest, AnUnbalancedMessageLeavesNothingForTheNext)
{
    JsonMessageHandler handler;
    EXPECT_FALSE(handler.parse(R"({"x-category":"HISTORY","x-body":{"path":)"));
    ASSERT_TRUE(handler.parse(R"({"x-category":"CANCEL_REFRESH"})"));
    EXPECT_EQ(handler.getJsonMessagesList(), QStringList{R"({"x-category":"CANCEL_REFRESH"})"});

    EXPECT_FALSE(handler.parse(R"({"a":1}{"b":)"));
    ASSERT_TRUE(handler.parse(R"({"c":3})"));
    EXPECT_EQ(handler.getJsonMessagesList(), QStringList{R"({"c":3})"});

    // An empty message is refused and changes nothing.
    EXPECT_FALSE(handler.parse(QByteArray()));
    EXPECT_EQ(handler.getJsonMessagesList(), QStringList{R"({"c":3})"});
}
