#pragma once

#include <cstdint>
#include <string>

// Which file-manager tools apply to an item of the logged-in user (bit 8, 256: a link may be made).
// The tray panel asks it per recent row and refreshes its cache once per batch of rows.
class ToolsOptionsProvider
{
public:
    static constexpr uint32_t GetLinkOption = 256;

    virtual ~ToolsOptionsProvider() = default;
    virtual uint32_t getToolsOptions(const std::string &path) = 0;
    virtual void updateCache() = 0;
};
