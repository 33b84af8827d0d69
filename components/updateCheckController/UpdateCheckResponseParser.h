#pragma once

#include "components/updateCheckController/UpdateCheckReceipt.h"

#include <string>

// Reads the update-information document; member names match without regard to letter case.
class UpdateCheckResponseParser
{
public:
    // False (receipt untouched) at the first missing or empty member.
    bool parse(const std::string &json, UpdateCheckReceipt &receipt) const;
};
