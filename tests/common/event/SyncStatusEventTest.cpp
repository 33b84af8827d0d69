/*
 * Pins the text for the status codes 0 to 20 and the fallback \"Undefined\" for numbers outside
 * that range, then checks that an event returns the status, type and date it was built with. The
 * table uses plain integers and casts them, so renumbering a status shows up as a wrong name.
 */
#include "common/event/SyncStatusEvent.h"

#include <gtest/gtest.h>

using Corvane::SyncStatusEvent;

TEST(SyncStatusEvent, StatusNamesForLogLines)
{
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "Start"},
        {1, "Success"},
        {2, "Generic error"},
        {3, "Payment required"},
        {4, "Forbidden"},
        {5, "Server quota exceeded"},
        {6, "Client quota exceeded"},
        {7, "Invalid credential"},
        {8, "Internal server error"},
        {9, "Network error"},
        {10, "Canceling"},
        {11, "Cancelled"},
        {12, "Root folder unavailable"},
        {13, "Grace period"},
        {14, "Proxy auth error"},
        {15, "First refresh start"},
        {16, "First refresh success"},
        {17, "Propagate change start"},
        {18, "Terms And Conditions not accepted"},
        {19, "Fatal error"},
        {20, "Root folder cache error"},
        // Exit codes that are no status.
        {21, "Undefined"},
        {-1, "Undefined"},
        {255, "Undefined"},
    };
    for (const auto &[value, name] : cases)
        EXPECT_EQ(SyncStatusEvent::statusCodeToString(static_cast<SyncStatusEvent::Status>(value)), name) << value;

    // The date is above 2147483647 but fits 32 unsigned bits, so storing it as a signed 32-bit
    // value would show.
    const SyncStatusEvent event(SyncStatusEvent::TermsAndConditionsNotAccepted, 3, 4102444800u);
    EXPECT_EQ(event.getStatusCode(), 18);
    EXPECT_EQ(event.getType(), 3);
    EXPECT_EQ(event.getDate(), 4102444800u);
}
