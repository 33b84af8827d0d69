/*
 * Reads JSON text into a tree of cJSON nodes, edits such trees and prints them back as text.
 * Parsing is recursive descent: parseValue picks the reader for a value, parseArray and
 * parseObject call it again for their children, and a null position reports failure all the way
 * up. Siblings form a doubly linked list under their container's child pointer, which the lookup,
 * detach and replace functions walk. A parsed tree is owned either node by node and released with
 * cJSON_Delete, or by a cJSON_Blocks and released as a whole with cJSON_FreeBlocks; the two must
 * not be mixed.
 */
#include "common/base/cJSON.h"

#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <new>
#include <string>

// The two pointers must belong to the same allocator, because what one hands out is released
// through the other.
void *(*cJSON_malloc)(size_t size) = malloc;
void (*cJSON_free)(void *pointer) = free;

namespace {

// Lead-byte marks of a UTF-8 sequence, indexed by its length.
const unsigned char firstByteMark[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

// Numbers must print with a '.' whatever locale the application set (Qt adopts the user's).
locale_t cLocale()
{
    // Made once, on first use, and kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

char asciiLower(char c)
{
    // Only A to Z change, whatever the locale; the bytes of multi-byte UTF-8 characters pass
    // through as they are.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The copy includes the terminating NUL and is released with cJSON_free. The text must not be
// null.
char *copyText(const char *text)
{
    const size_t length = strlen(text) + 1;
    char *copy = static_cast<char *>(cJSON_malloc(length));
    if (copy)
        memcpy(copy, text, length);
    return copy;
}

// The blocks a parse on this thread allocates from, when it parses into blocks.
thread_local cJSON_Blocks *parseBlocks = nullptr;

} // namespace

// Allocator for a tree that is released in one go. Pieces are cut one after another from large
// blocks, and none can be released by itself: passing one to cJSON_free would hand it an address
// inside a block.
struct cJSON_Blocks
{
    static constexpr size_t blockSize = 256 * 1024;

    // Header and storage share one allocation; bytes marks only the start of the storage, which
    // runs on for size bytes.
    struct Block
    {
        Block *previous;
        size_t used;
        size_t size;
        alignas(std::max_align_t) unsigned char bytes[1];
    };

    Block *last = nullptr;

    void *allocate(size_t size)
    {
        const size_t align = alignof(std::max_align_t);
        // Rounding up keeps the next piece aligned too: with an alignment of 16, a request for 20
        // bytes takes 32.
        size = (size + align - 1) / align * align;
        if (!last || last->size - last->used < size) {
            // A piece of more than a quarter block (65536 bytes) gets a block of exactly its size.
            // A smaller piece that does not fit opens a new standard block, which wastes less than
            // a quarter of the old one.
            const size_t room = size > blockSize / 4 ? size : blockSize;
            void *memory = cJSON_malloc(offsetof(Block, bytes) + room);
            if (!memory)
                return nullptr;
            Block *block = static_cast<Block *>(memory);
            block->used = 0;
            block->size = room;
            // A block of its own for a large piece keeps the current one in use.
            if (room != blockSize && last) {
                // Linked behind the current block: last still names the one with free room, and
                // the destructor reaches the new one through previous.
                block->previous = last->previous;
                last->previous = block;
                block->used = size;
                return block->bytes;
            }
            block->previous = last;
            last = block;
        }
        void *piece = last->bytes + last->used;
        last->used += size;
        return piece;
    }

    ~cJSON_Blocks()
    {
        while (last) {
            Block *previous = last->previous;
            cJSON_free(last);
            last = previous;
        }
    }
};

namespace {

// Nodes and strings of a parse both come through here, so a tree lies wholly in blocks or wholly
// in single allocations.
void *allocateParsed(size_t size)
{
    return parseBlocks ? parseBlocks->allocate(size) : cJSON_malloc(size);
}

// The zeroing lets cJSON_Delete run on a node that a failed parse left half filled, since its
// unset pointers are null.
cJSON *allocateItem()
{
    cJSON *item = static_cast<cJSON *>(allocateParsed(sizeof(cJSON)));
    if (item)
        memset(item, 0, sizeof(cJSON));
    return item;
}

// White space is every byte from 1 to 32; the terminating NUL never is.
const char *skip(const char *p)
{
    // A null position passes through, so callers can wrap a parser's result in skip and test for
    // failure once.
    while (p && *p && static_cast<unsigned char>(*p) <= 32)
        ++p;
    return p;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int64_t toSigned(uint64_t value)
{
    // Two's-complement wrap without relying on an out-of-range conversion.
    if (value <= static_cast<uint64_t>(INT64_MAX))
        return static_cast<int64_t>(value);
    // Above INT64_MAX the complement fits the signed range: 2^64 - 5 has the complement 4, and -4
    // - 1 gives -5.
    return -static_cast<int64_t>(~value) - 1;
}

// A number without fraction digits and with a zero exponent becomes a cJSON_Int, any other a
// cJSON_Float: 12 and 12e0 are integers, 12.0 and 12e1 are doubles. Returns the position after the
// number, or null when it is refused.
const char *parseNumber(cJSON *item, const char *p)
{
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    if (*p == '0')
        ++p;

    // 'wrapped' is the integer as the wire gives it (modulo 2^64). For non-integral numbers a
    // separate mantissa keeps only the digits that fit, so a long fraction cannot wrap into a
    // wrong value; digits it drops from the integer part shift the decimal exponent instead.
    const uint64_t mantissaLimit = (static_cast<uint64_t>(INT64_MAX) - 9) / 10;
    uint64_t wrapped = 0;
    // Set once the digits stop fitting 64 bits: such an integer cannot be read.
    bool overflow = false;
    const auto accumulate = [&wrapped, &overflow](int digit) {
        // Tested before multiplying, because unsigned arithmetic wraps silently. After
        // 1844674407370955161 a digit 5 still fits, giving UINT64_MAX, while a 6 sets the flag.
        if (wrapped > (UINT64_MAX - static_cast<uint64_t>(digit)) / 10)
            overflow = true;
        wrapped = wrapped * 10 + static_cast<uint64_t>(digit);
    };
    uint64_t mantissa = 0;
    int64_t shift = 0;
    int64_t fractionDigits = 0;
    int64_t keptFractionDigits = 0;

    if (*p >= '1' && *p <= '9') {
        while (isDigit(*p)) {
            const int digit = *p - '0';
            accumulate(digit);
            // The limit leaves room for one more digit, even a 9, within INT64_MAX. Once it is
            // passed, each further integer digit only adds a factor of ten through shift.
            if (mantissa <= mantissaLimit)
                mantissa = mantissa * 10 + static_cast<uint64_t>(digit);
            else
                ++shift;
            ++p;
        }
    }
    if (*p == '.') {
        ++p;
        if (!isDigit(*p))
            return nullptr; // "1." is not a number
        while (isDigit(*p)) {
            const int digit = *p - '0';
            accumulate(digit);
            ++fractionDigits;
            // Fraction digits past the limit are dropped without a shift, as they only refine the
            // value; the kept ones each lower the power of ten by one.
            if (mantissa <= mantissaLimit) {
                mantissa = mantissa * 10 + static_cast<uint64_t>(digit);
                ++keptFractionDigits;
            }
            ++p;
        }
    }
    int64_t exponent = 0;
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool negativeExponent = false;
        if (*p == '+') {
            ++p;
        } else if (*p == '-') {
            negativeExponent = true;
            ++p;
        }
        // Saturate: beyond this the value is zero or infinite anyway.
        while (isDigit(*p)) {
            if (exponent < 100000000)
                exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        if (negativeExponent)
            exponent = -exponent;
    }

    if (fractionDigits == 0 && exponent == 0) {
        // An integer beyond the signed 64-bit range fails the parse rather than wrap into
        // another value (a size or an id read as a different one).
        const uint64_t limit = negative ? static_cast<uint64_t>(INT64_MAX) + 1 : static_cast<uint64_t>(INT64_MAX);
        // The negative side reaches one further: 9223372036854775808 is refused, but with a minus
        // sign it is INT64_MIN and accepted.
        if (overflow || wrapped > limit)
            return nullptr;
        item->type = cJSON_Int;
        item->intValue = toSigned(negative ? 0 - wrapped : wrapped);
        return p;
    }
    // For -12.5e3 the mantissa is 125, one fraction digit was kept and the exponent is 3, so the
    // power is 3 + 0 - 1 = 2 and the value -(125 * 100) = -12500.
    const int64_t power = exponent + shift - keptFractionDigits;
    double value = 0.0;
    // Zero skips the scaling: 0e999 would multiply zero by infinity, and the resulting NaN would
    // be refused below.
    if (mantissa != 0) {
        // Dividing by an exact power of ten rounds better than multiplying by its inverse.
        if (power >= 0)
            value = static_cast<double>(mantissa) * std::pow(10.0, static_cast<double>(power));
        else
            value = static_cast<double>(mantissa) / std::pow(10.0, static_cast<double>(-power));
        if (negative)
            value = -value;
    }
    // A number too large for a double is not one this tree can hold or print as JSON.
    if (!std::isfinite(value))
        return nullptr;
    item->type = cJSON_Float;
    item->floatValue = value;
    return p;
}

// Takes exactly four hex digits of either case and writes the result only on success.
bool parseHex4(const char *p, unsigned *result)
{
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        value <<= 4;
        if (c >= '0' && c <= '9')
            value += static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value += static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value += static_cast<unsigned>(c - 'A' + 10);
        else
            return false; // also stops at the terminating NUL, so nothing past it is read
    }
    *result = value;
    return true;
}

// Writes one to four bytes and returns the position after them. They are filled from last to
// first, each continuation byte taking the low six bits, and the rest goes into the lead byte:
// 0x20AC becomes E2 82 AC.
char *writeUtf8(char *out, unsigned code)
{
    int length = 4;
    if (code < 0x80)
        length = 1;
    else if (code < 0x800)
        length = 2;
    else if (code < 0x10000)
        length = 3;
    out += length;
    switch (length) {
    case 4:
        *--out = static_cast<char>((code | 0x80) & 0xBF);
        code >>= 6;
        [[fallthrough]];
    case 3:
        *--out = static_cast<char>((code | 0x80) & 0xBF);
        code >>= 6;
        [[fallthrough]];
    case 2:
        *--out = static_cast<char>((code | 0x80) & 0xBF);
        code >>= 6;
        [[fallthrough]];
    default:
        *--out = static_cast<char>(code | firstByteMark[length]);
    }
    return out + length;
}

// Expects p on the opening quote. The first pass finds the end and with it the buffer size, the
// second decodes. The size end - p counts the opening quote, and that extra byte is the room for
// the NUL.
const char *parseString(cJSON *item, const char *p)
{
    // Find the end first: the closing quote, or a control byte (the text's NUL included),
    // at which an unterminated string is taken as it is.
    const char *end = p + 1;
    while (*end != '"' && static_cast<unsigned char>(*end) >= 32) {
        if (*end == '\\') {
            if (end[1] == '\0')
                return nullptr; // a text cut inside an escape
            end += 2;
        } else {
            ++end;
        }
    }

    // Escapes never expand, so the raw length bounds the decoded one.
    char *text = static_cast<char *>(allocateParsed(static_cast<size_t>(end - p)));
    if (!text)
        return nullptr;
    // Attached before decoding, so that a bad hex escape further down leaves the buffer to the
    // cleanup of the tree instead of leaking it.
    item->textValue = text;
    item->type = cJSON_String;

    char *out = text;
    const char *r = p + 1;
    while (r < end) {
        if (*r != '\\') {
            *out++ = *r++;
            continue;
        }
        ++r;
        switch (*r) {
        case 'b': *out++ = '\b'; break;
        case 'f': *out++ = '\f'; break;
        case 'n': *out++ = '\n'; break;
        case 'r': *out++ = '\r'; break;
        case 't': *out++ = '\t'; break;
        case 'u': {
            unsigned code = 0;
            if (!parseHex4(r + 1, &code))
                return nullptr;
            // Moves past the 'u' and its four digits. The paths below use continue, because the
            // step at the end of the loop would skip one byte too many.
            r += 5;
            // A high surrogate directly followed by a low one is one character; written as two
            // separate sequences it would not be valid UTF-8 (names with emoji would break).
            unsigned low = 0;
            if (code >= 0xD800 && code <= 0xDBFF && r[0] == '\\' && r[1] == 'u'
                && parseHex4(r + 2, &low) && low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                r += 6;
            }
            // U+0000 is kept as the two bytes C0 80, which no valid UTF-8 text holds: the text
            // is not cut short there, and a reader that checks for valid UTF-8 refuses it. A
            // lone surrogate likewise stays as its three bytes, never valid UTF-8 either. The
            // printer writes both back as the escapes they came from.
            if (code == 0) {
                *out++ = static_cast<char>(0xC0);
                *out++ = static_cast<char>(0x80);
                continue;
            }
            out = writeUtf8(out, code);
            continue;
        }
        default:
            *out++ = *r; // any other escaped byte stands for itself
            break;
        }
        ++r;
    }
    *out = '\0';
    return *end == '"' ? end + 1 : end;
}

const char *parseValue(cJSON *item, const char *p, int depth);

// The caller keeps the tail in last, so appending needs no walk along the list. The child's own
// next is left alone and must already be null.
void appendChild(cJSON *container, cJSON **last, cJSON *child)
{
    if (*last) {
        (*last)->next = child;
        child->previous = *last;
    } else {
        container->child = child;
    }
    *last = child;
}

const char *parseArray(cJSON *item, const char *p, int depth)
{
    // The root is at depth 0. This limit bounds the recursion of the parser and, for a parsed
    // tree, that of printing and deleting it as well.
    if (depth >= cJSON_MaxNestingDepth)
        return nullptr;
    item->type = cJSON_Array;
    p = skip(p + 1);
    if (*p == ']')
        return p + 1;
    cJSON *last = nullptr;
    for (;;) {
        cJSON *child = allocateItem();
        if (!child)
            return nullptr;
        // Linked in before its value is read, so that after a failure the unfinished child is
        // released together with the root.
        appendChild(item, &last, child);
        // A comma must be followed by a value: in "[1,]" parseValue meets the bracket and returns
        // null, which skip passes on.
        p = skip(parseValue(child, skip(p), depth + 1));
        if (!p)
            return nullptr;
        if (*p == ']')
            return p + 1;
        if (*p != ',')
            return nullptr;
        ++p;
    }
}

// Repeated names are kept: {"a":1,"a":2} yields two members, and a lookup by name finds the first.
const char *parseObject(cJSON *item, const char *p, int depth)
{
    if (depth >= cJSON_MaxNestingDepth)
        return nullptr;
    item->type = cJSON_Object;
    p = skip(p + 1);
    if (*p == '}')
        return p + 1;
    cJSON *last = nullptr;
    for (;;) {
        cJSON *child = allocateItem();
        if (!child)
            return nullptr;
        appendChild(item, &last, child);
        p = skip(p);
        if (*p != '"')
            return nullptr;
        // The string reader leaves the name in textValue and marks the node as a string; the value
        // read afterwards sets the final type.
        p = parseString(child, p);
        if (!p)
            return nullptr;
        child->key = child->textValue;
        // Without this a non-string value would keep the name under two pointers, and cJSON_Delete
        // would free it twice.
        child->textValue = nullptr;
        p = skip(p);
        if (*p != ':')
            return nullptr;
        p = skip(parseValue(child, skip(p + 1), depth + 1));
        if (!p)
            return nullptr;
        if (*p == '}')
            return p + 1;
        if (*p != ',')
            return nullptr;
        ++p;
    }
}

// Literals match as prefixes, so in "[nullx]" the null is taken here and parseArray then refuses
// the x.
const char *parseValue(cJSON *item, const char *p, int depth)
{
    if (!p)
        return nullptr;
    if (strncmp(p, "null", 4) == 0) {
        item->type = cJSON_NULL;
        return p + 4;
    }
    if (strncmp(p, "false", 5) == 0) {
        item->type = cJSON_False;
        return p + 5;
    }
    if (strncmp(p, "true", 4) == 0) {
        item->type = cJSON_True;
        item->intValue = 1;
        return p + 4;
    }
    if (*p == '"')
        return parseString(item, p);
    if (*p == '-' || isDigit(*p))
        return parseNumber(item, p);
    if (*p == '[')
        return parseArray(item, p, depth);
    if (*p == '{')
        return parseObject(item, p, depth);
    return nullptr;
}

void printStringPtr(const char *text, std::string &out)
{
    if (!text)
        return;
    out += '"';
    for (const char *p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // The parser's forms of U+0000 and of a lone surrogate go out as their escapes.
        if (c == 0xC0 && static_cast<unsigned char>(p[1]) == 0x80) {
            out += "\\u0000";
            ++p;
            continue;
        }
        const unsigned char c1 = static_cast<unsigned char>(p[1]);
        // The third byte is read only if the second is not the NUL, which keeps a sequence cut off
        // at the end from being read past.
        const unsigned char c2 = c1 ? static_cast<unsigned char>(p[2]) : 0;
        if (c == 0xED && c1 >= 0xA0 && c1 <= 0xBF && c2 >= 0x80 && c2 <= 0xBF) {
            // Puts the code back together from its three bytes: ED A0 80 gives 0xD000 | 0x800 | 0
            // = 0xD800.
            const unsigned code = 0xD000u | ((c1 & 0x3Fu) << 6) | (c2 & 0x3Fu);
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", code);
            out += escape;
            p += 2;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c >= 32) {
                out += static_cast<char>(c);
            } else {
                // Dropped, a control byte would change a name without a word.
                char escape[8];
                snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
                out += escape;
            }
            break;
        }
    }
    out += '"';
}

void printFloat(double value, std::string &out)
{
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Both forms print six digits after the point: 1.5 becomes 1.500000 and 2e9 becomes
    // 2.000000e+09. Zero lies below the lower bound and prints as 0.000000e+00.
    const char *format = (magnitude > 1.0e9 || magnitude < 1.0e-6) ? "%e" : "%f";
    // Switches the calling thread only, so other threads keep their locale; the previous one is
    // restored right after the number is printed.
    const locale_t previous = uselocale(cLocale());
    snprintf(buffer, sizeof buffer, format, value);
    uselocale(previous);
    out += buffer;
}

bool printValue(const cJSON *item, int depth, bool formatted, std::string &out)
{
    // The mask drops the cJSON_IsReference flag, so a reference prints like the node it was copied
    // from.
    switch (item->type & 0xFF) {
    case cJSON_False:
        out += "false";
        return true;
    case cJSON_True:
        out += "true";
        return true;
    case cJSON_NULL:
        out += "null";
        return true;
    case cJSON_Int: {
        char buffer[32];
        snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(item->intValue));
        out += buffer;
        return true;
    }
    case cJSON_Float:
        printFloat(item->floatValue, out);
        return true;
    case cJSON_String:
        printStringPtr(item->textValue, out);
        return true;
    case cJSON_Array:
        out += '[';
        for (const cJSON *child = item->child; child; child = child->next) {
            if (!printValue(child, depth + 1, formatted, out))
                return false;
            if (child->next)
                out += formatted ? ", " : ",";
        }
        out += ']';
        return true;
    case cJSON_Object:
        out += '{';
        if (formatted)
            out += '\n';
        for (const cJSON *child = item->child; child; child = child->next) {
            // Arrays add to the depth too, though they stay on one line: in {"a":[{"b":1}]} the
            // inner object is at depth 2, so "b" is indented by three tabs and its closing brace
            // by two.
            if (formatted)
                out.append(static_cast<size_t>(depth) + 1, '\t');
            printStringPtr(child->key, out);
            out += ':';
            if (formatted)
                out += '\t';
            if (!printValue(child, depth + 1, formatted, out))
                return false;
            if (child->next)
                out += ',';
            if (formatted)
                out += '\n';
        }
        if (formatted)
            out.append(static_cast<size_t>(depth), '\t');
        out += '}';
        return true;
    default:
        // A node of unknown type fails the whole print; the caller gets null rather than partial
        // text.
        return false;
    }
}

// The text grows in a std::string and is then copied into memory from cJSON_malloc, so the caller
// releases it with cJSON_free. Running out of memory gives null, not an exception.
char *print(const cJSON *item, bool formatted)
{
    if (!item)
        return nullptr;
    try {
        std::string out;
        if (!printValue(item, 0, formatted, out))
            return nullptr;
        char *text = static_cast<char *>(cJSON_malloc(out.size() + 1));
        if (text)
            memcpy(text, out.c_str(), out.size() + 1);
        return text;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// Returns null past the end; an index of zero or less gives the first child. The container must
// not be null.
cJSON *childAt(const cJSON *container, int index)
{
    cJSON *child = container->child;
    while (child && index > 0) {
        child = child->next;
        --index;
    }
    return child;
}

// Names match without regard to ASCII case, and the first match in list order wins.
cJSON *memberNamed(const cJSON *object, const char *name)
{
    cJSON *child = object->child;
    while (child && cJSON_strcasecmp(child->key, name) != 0)
        child = child->next;
    return child;
}

// Takes the child out of the list without freeing it; its key stays with it.
void unlink(cJSON *container, cJSON *child)
{
    if (child->previous)
        child->previous->next = child->next;
    if (child->next)
        child->next->previous = child->previous;
    if (child == container->child)
        container->child = child->next;
    child->previous = nullptr;
    child->next = nullptr;
}

void replace(cJSON *container, cJSON *old, cJSON *replacement)
{
    replacement->next = old->next;
    replacement->previous = old->previous;
    if (replacement->next)
        replacement->next->previous = replacement;
    if (replacement->previous)
        replacement->previous->next = replacement;
    if (old == container->child)
        container->child = replacement;
    // The links must go before the delete, because cJSON_Delete follows next and would free the
    // siblings that remain in the container.
    old->next = nullptr;
    old->previous = nullptr;
    cJSON_Delete(old);
}

// A shallow copy that shares the children and text of the item, which must therefore outlive it.
// The flag stops cJSON_Delete from freeing the shared parts; the key starts out null because each
// node owns its own.
cJSON *createReference(const cJSON *item)
{
    cJSON *reference = allocateItem();
    if (!reference)
        return nullptr;
    *reference = *item;
    reference->key = nullptr;
    reference->next = nullptr;
    reference->previous = nullptr;
    reference->type |= cJSON_IsReference;
    return reference;
}

cJSON *createOfType(int type)
{
    cJSON *item = allocateItem();
    if (item)
        item->type = type;
    return item;
}

// Calls make for each index and appends the results. If one fails, the partly built array is
// deleted and null returned; a count of zero or less gives an empty array.
template <typename Make>
cJSON *createArray(int count, Make make)
{
    cJSON *array = cJSON_CreateArray();
    cJSON *last = nullptr;
    for (int i = 0; array && i < count; ++i) {
        cJSON *child = make(i);
        if (!child) {
            cJSON_Delete(array);
            return nullptr;
        }
        appendChild(array, &last, child);
    }
    return array;
}

} // namespace

// Null hooks, or a null member, select the standard function. Switch only while nothing allocated
// earlier is still in use, or it would be released by the wrong allocator.
void cJSON_InitHooks(cJSON_Hooks *hooks)
{
    cJSON_malloc = (hooks && hooks->malloc_fn) ? hooks->malloc_fn : malloc;
    cJSON_free = (hooks && hooks->free_fn) ? hooks->free_fn : free;
}

// Parsing stops after the first complete value, and text behind it is not examined. The caller
// releases the tree with cJSON_Delete.
cJSON *cJSON_Parse(const char *text)
{
    if (!text)
        return nullptr;
    cJSON *root = allocateItem();
    if (!root)
        return nullptr;
    if (!parseValue(root, skip(text), 0)) {
        cJSON_Delete(root);
        return nullptr;
    }
    return root;
}

// Nodes, names and strings all lie in the returned blocks and stay valid until cJSON_FreeBlocks.
// Functions that free a node or key, such as the delete and replace ones, must not be used on this
// tree.
cJSON *cJSON_ParseInBlocks(const char *text, cJSON_Blocks **blocks)
{
    *blocks = nullptr;
    if (!text)
        return nullptr;
    void *memory = cJSON_malloc(sizeof(cJSON_Blocks));
    if (!memory)
        return nullptr;
    auto *own = new (memory) cJSON_Blocks;
    parseBlocks = own;
    cJSON *root = allocateItem();
    const bool parsed = root && parseValue(root, skip(text), 0);
    // Cleared before either return; otherwise nodes created later on this thread would land in
    // these blocks and die with them.
    parseBlocks = nullptr;
    if (!parsed) {
        cJSON_FreeBlocks(own);
        return nullptr;
    }
    *blocks = own;
    return root;
}

void cJSON_FreeBlocks(cJSON_Blocks *blocks)
{
    if (!blocks)
        return;
    // The object was built in memory from cJSON_malloc, so its destructor is called by hand and
    // the memory released separately; a plain delete would not match.
    blocks->~cJSON_Blocks();
    cJSON_free(blocks);
}

char *cJSON_Print(const cJSON *item)
{
    return print(item, true);
}

char *cJSON_PrintUnformatted(const cJSON *item)
{
    return print(item, false);
}

// Walks the siblings in a loop and recurses only into children, so a long list does not deepen the
// stack. An item still linked into a container takes its following siblings with it; detach it
// first. Null is accepted.
void cJSON_Delete(cJSON *item)
{
    while (item) {
        cJSON *next = item->next;
        if (!(item->type & cJSON_IsReference)) {
            if (item->child)
                cJSON_Delete(item->child);
            if (item->textValue)
                cJSON_free(item->textValue);
        }
        if (item->key)
            cJSON_free(item->key);
        cJSON_free(item);
        item = next;
    }
}

int cJSON_GetArraySize(const cJSON *container)
{
    int size = 0;
    for (const cJSON *child = container->child; child; child = child->next)
        ++size;
    return size;
}

cJSON *cJSON_GetArrayItem(const cJSON *container, int index)
{
    return childAt(container, index);
}

cJSON *cJSON_GetObjectItem(const cJSON *object, const char *name)
{
    return memberNamed(object, name);
}

// Two null texts are equal, while a single null differs from any text and gives 1, whichever side
// it is on.
int cJSON_strcasecmp(const char *first, const char *second)
{
    if (!first)
        return second ? 1 : 0;
    if (!second)
        return 1;
    for (; asciiLower(*first) == asciiLower(*second); ++first, ++second) {
        if (*first == '\0')
            return 0;
    }
    return static_cast<unsigned char>(asciiLower(*first)) - static_cast<unsigned char>(asciiLower(*second));
}

// Finds the tail by walking the list, so each call costs time in proportion to its length. The
// container takes ownership, and the item must not be linked elsewhere.
void cJSON_AddItemToArray(cJSON *container, cJSON *item)
{
    if (!item)
        return;
    cJSON *last = container->child;
    while (last && last->next)
        last = last->next;
    appendChild(container, &last, item);
}

void cJSON_AddItemToObject(cJSON *object, const char *name, cJSON *item)
{
    if (!item)
        return;
    // The old key is freed before the name is copied, so name must not point to the item's own
    // key.
    if (item->key)
        cJSON_free(item->key);
    item->key = copyText(name);
    cJSON_AddItemToArray(object, item);
}

void cJSON_AddItemReferenceToArray(cJSON *container, cJSON *item)
{
    // If the reference cannot be allocated, the null is ignored by the add and the container stays
    // unchanged.
    cJSON_AddItemToArray(container, createReference(item));
}

void cJSON_AddItemReferenceToObject(cJSON *object, const char *name, cJSON *item)
{
    cJSON_AddItemToObject(object, name, createReference(item));
}

// The detached node belongs to the caller from here on; null means there was nothing at that
// index.
cJSON *cJSON_DetachItemFromArray(cJSON *container, int index)
{
    cJSON *child = childAt(container, index);
    if (child)
        unlink(container, child);
    return child;
}

void cJSON_DeleteItemFromArray(cJSON *container, int index)
{
    cJSON_Delete(cJSON_DetachItemFromArray(container, index));
}

cJSON *cJSON_DetachItemFromObject(cJSON *object, const char *name)
{
    cJSON *child = memberNamed(object, name);
    if (child)
        unlink(object, child);
    return child;
}

void cJSON_DeleteItemFromObject(cJSON *object, const char *name)
{
    cJSON_Delete(cJSON_DetachItemFromObject(object, name));
}

void cJSON_ReplaceItemInArray(cJSON *container, int index, cJSON *newItem)
{
    // When the index is past the end, nothing is replaced and the new item stays with the caller.
    cJSON *old = childAt(container, index);
    if (old && newItem)
        replace(container, old, newItem);
}

void cJSON_ReplaceItemInObject(cJSON *object, const char *name, cJSON *newItem)
{
    cJSON *old = memberNamed(object, name);
    if (!old || !newItem)
        return;
    if (newItem->key)
        cJSON_free(newItem->key);
    // The name is copied before replace deletes the old member, so passing the old member's key as
    // name works.
    newItem->key = copyText(name);
    replace(object, old, newItem);
}

cJSON *cJSON_CreateNull()
{
    return createOfType(cJSON_NULL);
}

cJSON *cJSON_CreateTrue()
{
    return createOfType(cJSON_True);
}

cJSON *cJSON_CreateFalse()
{
    return createOfType(cJSON_False);
}

cJSON *cJSON_CreateBool(int value)
{
    return createOfType(value ? cJSON_True : cJSON_False);
}

cJSON *cJSON_CreateInt(int64_t value)
{
    cJSON *item = createOfType(cJSON_Int);
    if (item)
        item->intValue = value;
    return item;
}

cJSON *cJSON_CreateFloat(double value)
{
    cJSON *item = createOfType(cJSON_Float);
    if (item)
        item->floatValue = value;
    return item;
}

cJSON *cJSON_CreateString(const char *text)
{
    cJSON *item = createOfType(cJSON_String);
    if (!item)
        return nullptr;
    // A string node without text would print as nothing at all and break the document.
    item->textValue = copyText(text ? text : "");
    if (!item->textValue) {
        cJSON_Delete(item);
        return nullptr;
    }
    return item;
}

cJSON *cJSON_CreateArray()
{
    return createOfType(cJSON_Array);
}

cJSON *cJSON_CreateObject()
{
    return createOfType(cJSON_Object);
}

cJSON *cJSON_CreateIntArray(const int64_t *numbers, int count)
{
    return createArray(count, [numbers](int i) { return cJSON_CreateInt(numbers[i]); });
}

cJSON *cJSON_CreateFloatArray(const float *numbers, int count)
{
    return createArray(count, [numbers](int i) { return cJSON_CreateFloat(static_cast<double>(numbers[i])); });
}

cJSON *cJSON_CreateDoubleArray(const double *numbers, int count)
{
    return createArray(count, [numbers](int i) { return cJSON_CreateFloat(numbers[i]); });
}

cJSON *cJSON_CreateStringArray(const char *const *texts, int count)
{
    return createArray(count, [texts](int i) { return cJSON_CreateString(texts[i]); });
}
