#pragma once

#include <cstdint>

// Which sharing commands apply to an item; one byte per flag, in this order on the wire.
struct ToolsOptions
{
    bool shareAllowed = false;
    bool linkAllowed = false;
    bool shared = false;
    bool hasLink = false;

    // Byte i of the wire form as bits 8i..8i+7 (so a link may be made when bit 8 is set).
    uint32_t toBits() const
    {
        return uint32_t(shareAllowed) | uint32_t(linkAllowed) << 8 | uint32_t(shared) << 16 | uint32_t(hasLink) << 24;
    }
};
