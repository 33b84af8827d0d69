#pragma once

#include <string>

// The account's current subscription.
struct Subscription
{
    std::string plan;
    std::string status;
    std::string deleteDate;
};
