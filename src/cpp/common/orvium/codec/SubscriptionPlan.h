#pragma once

#include <cstdint>
#include <string>

// One plan offered to the account.
struct SubscriptionPlan
{
    std::string name;
    int32_t maxLicenses = 0;
};
