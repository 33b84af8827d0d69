/*
 * Signals a missing file with fixed text, carrying no path.
 */
#pragma once

#include <exception>

namespace Sync {

class FileNotFoundException : public std::exception
{
public:
    const char *what() const noexcept override { return "File not found"; }
};

} // namespace Sync
