/*
 * Builds a transport event with the item name before the id and reads it back; the size 5 * 2^32
 * and the date 2^33 would both become 0 in 32 bits.
 */
#include "common/event/TransportEvent.h"

#include <gtest/gtest.h>

#include <memory>

TEST(TransportEvent, ItemNameComesFirstInTheConstructor)
{
    // Held through the base, as the notification manager keeps them.
    const std::unique_ptr<Corvane::BaseEvent> base =
        std::make_unique<Corvane::TransportEvent>("a.jpg", "g1", int64_t(5) << 32, 22, uint64_t(1) << 33);
    const auto &event = static_cast<const Corvane::TransportEvent &>(*base);
    EXPECT_EQ(event.getItemName(), "a.jpg");
    EXPECT_EQ(event.getId(), "g1");
    EXPECT_EQ(event.getDataSize(), int64_t(5) << 32);
    EXPECT_EQ(event.getType(), 22);
    EXPECT_EQ(event.getDate(), uint64_t(1) << 33);
}
