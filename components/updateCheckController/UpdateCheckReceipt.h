#pragma once

#include <string>

// The server's answer on a newer version; texts as received, in UTF-8.
struct UpdateCheckReceipt
{
    std::string version;
    std::string portalUrl;
    // Its last path component is the package's file name.
    std::string downloadPath;
    // Bytes, as text.
    std::string size;
    // The package's detached signature, Base64; empty when the answer carries none.
    std::string signature;
};
