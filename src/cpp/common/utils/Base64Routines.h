#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Low-level Base64 of the "b64" data transformers. The decoder reports malformed input through
// the last error (code 1) rather than refusing it, so a damaged legacy value still decodes as far
// as it goes.
namespace Corvane {

extern const char b64_tbl[];

// Writes the Base64 of len source bytes to dest (no NUL) and returns the number of characters;
// dest must hold 4 per started group of 3. len <= 0 writes nothing.
int32_t b64_encode(char *dest, const void *src, int32_t len);

// Sets text to the Base64 of len source bytes and returns its length; a null source or a
// length of 0 leaves text alone and returns 0.
uint32_t b64_encode(std::string &text, const void *src, uint32_t len);

// Decodes the NUL-terminated src into dest (which must hold strlen(src) + 1 bytes), writes a NUL
// after the last byte and returns the byte count.
int32_t b64_decode(void *dest, const char *src);

// Decodes the NUL-terminated src into a new buffer of strlen(src) + 1 bytes; len gets the count.
std::unique_ptr<char[]> b64_decode(int32_t &len, const char *src);

} // namespace Corvane
