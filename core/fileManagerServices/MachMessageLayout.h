#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// The byte layout the file-manager extension and the tray share: a 24-byte message header of
// 32-bit little-endian fields, then the body. On receipt msgh_size holds the number of bytes
// that actually arrived, as the kernel reports it for a Mach message.
namespace MachMessageLayout {

constexpr std::size_t kBitsOffset = 0;
constexpr std::size_t kSizeOffset = 4;
constexpr std::size_t kRemotePortOffset = 8;
constexpr std::size_t kLocalPortOffset = 12;
constexpr std::size_t kVoucherPortOffset = 16;
constexpr std::size_t kIdOffset = 20;
constexpr std::size_t kHeaderSize = 24;
constexpr std::size_t kCommandOffset = 24;
constexpr std::size_t kBodyOffset = 28;

inline uint32_t readUInt32(const char *data, std::size_t offset)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data + offset);
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

inline void writeUInt32(std::string &data, std::size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        data[offset + i] = char((value >> (8 * i)) & 0xFF);
}

// A reply of the given size with the header filled from the request's: the remote disposition
// bits, the request's reply port, id + 1; the body zero.
inline std::string replyFor(const char *request, uint32_t size)
{
    std::string reply(size, '\0');
    writeUInt32(reply, kBitsOffset, readUInt32(request, kBitsOffset) & 0x1F);
    writeUInt32(reply, kSizeOffset, size);
    writeUInt32(reply, kRemotePortOffset, readUInt32(request, kRemotePortOffset));
    writeUInt32(reply, kIdOffset, readUInt32(request, kIdOffset) + 1);
    return reply;
}

// An absolute path without "." or ".." components: only such a path can be placed against the
// root folder by comparing its text.
inline bool isPlainAbsolutePath(const std::string &path)
{
    if (path.empty() || path[0] != '/')
        return false;
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string component = path.substr(start, end - start);
        if (component == "." || component == "..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace MachMessageLayout
