/*
 * Converts between bytes and Base64 text in groups of three bytes and four characters. The buffer
 * forms of b64_encode and b64_decode do the work, while the string and unique_ptr forms size the
 * storage and call them. Decoding maps characters back through indexOf, which must stay in step
 * with b64_tbl.
 */
#include "common/utils/Base64Routines.h"

#include "common/base/LastError.h"

#include <algorithm>
#include <cstring>

namespace Corvane {

const char b64_tbl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

constexpr char kPad = '=';

// Index of c in the alphabet, -1 for anything else (the pad included).
int indexOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

int32_t b64_encode(char *dest, const void *src, int32_t len)
{
    if (len <= 0 || !dest || !src)
        return 0;
    // Read as unsigned, because a negative char would give an index outside the table once
    // shifted.
    const auto *in = static_cast<const unsigned char *>(src);
    int32_t out = 0;
    for (int32_t i = 0; i < len; i += 3) {
        const int32_t remaining = len - i;
        const unsigned b0 = in[i];
        const unsigned b1 = remaining > 1 ? in[i + 1] : 0;
        const unsigned b2 = remaining > 2 ? in[i + 2] : 0;
        dest[out++] = b64_tbl[b0 >> 2];
        dest[out++] = b64_tbl[((b0 & 0x03) << 4) | (b1 >> 4)];
        // Missing source bytes count as zero bits and their characters become pads: "Ma" (77, 97)
        // gives indexes 19, 22 and 4, hence "TWE=".
        dest[out++] = remaining > 1 ? b64_tbl[((b1 & 0x0f) << 2) | (b2 >> 6)] : kPad;
        dest[out++] = remaining > 2 ? b64_tbl[b2 & 0x3f] : kPad;
    }
    return out;
}

uint32_t b64_encode(std::string &text, const void *src, uint32_t len)
{
    if (!src || len == 0)
        return 0;
    const uint64_t groups = (uint64_t(len) + 2) / 3;
    std::string encoded(groups * 4, '\0');
    // Long inputs are encoded in whole-group slices so the signed length of the buffer form suffices.
    constexpr uint32_t kSlice = 3u * (1u << 28);
    const auto *in = static_cast<const char *>(src);
    size_t out = 0;
    for (uint32_t done = 0; done < len;) {
        // kSlice is a multiple of three, so only the last slice can be padded; a full slice yields
        // 2^30 characters, which fits int32_t.
        const uint32_t chunk = std::min(kSlice, len - done);
        out += b64_encode(&encoded[out], in + done, int32_t(chunk));
        done += chunk;
    }
    // Assigned last, so src may point into text itself while the encoding runs.
    text = std::move(encoded);
    return uint32_t(text.size());
}

int32_t b64_decode(void *dest, const char *src)
{
    auto *out = static_cast<unsigned char *>(dest);
    if (!src || *src == '\0') {
        out[0] = '\0';
        return 0;
    }
    const size_t length = strlen(src);
    // A text whose length is not a multiple of four is read as if padded: characters past the end
    // count as "=", so nothing beyond the text is ever read.
    auto charAt = [&](size_t i) { return i < length ? src[i] : kPad; };

    int32_t count = 0;
    for (size_t pos = 0; pos < length; pos += 4) {
        const char c0 = charAt(pos), c1 = charAt(pos + 1), c2 = charAt(pos + 2), c3 = charAt(pos + 3);
        // A pad ends only its own group and the loop goes on, so padded texts joined end to end
        // decode as one.
        if (c0 == kPad)
            continue;
        if (c1 == kPad) {
            setError(1, "Orphaned bits ignored");
            continue;
        }
        const int i0 = indexOf(c0), i1 = indexOf(c1);
        // Line breaks and blanks are outside the alphabet too and stop the decoding here; the
        // bytes stored so far are kept and counted.
        if (i0 < 0 || i1 < 0) {
            setError(1, "Garbage found, giving up");
            break;
        }
        out[count++] = static_cast<unsigned char>((i0 << 2) | (i1 >> 4));
        if (c2 == kPad)
            continue;
        const int i2 = indexOf(c2);
        if (i2 < 0) {
            setError(1, "Garbage found, giving up");
            break;
        }
        // The mask drops the bits of i1 already used by the previous byte: for "TWE=", (22 << 4) |
        // (4 >> 2) is 353, which becomes 97, "a".
        out[count++] = static_cast<unsigned char>(((i1 << 4) | (i2 >> 2)) & 0xff);
        if (c3 == kPad)
            continue;
        const int i3 = indexOf(c3);
        if (i3 < 0) {
            setError(1, "Garbage found, giving up");
            break;
        }
        out[count++] = static_cast<unsigned char>(((i2 << 6) | i3) & 0xff);
    }
    out[count] = '\0';
    return count;
}

std::unique_ptr<char[]> b64_decode(int32_t &len, const char *src)
{
    const size_t length = src ? strlen(src) : 0;
    // Large enough for any input, since a group never yields more bytes than it has characters;
    // the extra byte takes the NUL.
    std::unique_ptr<char[]> buffer(new char[length + 1]);
    len = b64_decode(buffer.get(), src);
    return buffer;
}

} // namespace Corvane
