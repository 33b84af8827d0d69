/*
 * Stores a record's fields in two heap allocations: a block whose header and arrays are located
 * from the capacities in that header, and a buffer with the text bytes that the text slots point
 * into by offset. A setter first looks for the name and overwrites its value; otherwise it makes
 * room, finds the place in name order, shifts the later entries and bumps the count. Making room
 * may replace the block, so slot pointers and header references are taken after it. Text slots may
 * share bytes, so each text write first checks who else reads them.
 */
#include "common/orvium/store/OVFieldList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

namespace Corvane {

namespace {

// The header keeps counts and capacities as uint16_t, which makes 65535 the limit for each kind.
constexpr std::size_t maxFields = std::numeric_limits<uint16_t>::max();

// Accepts up to 2147483647 bytes, half the 32-bit range, so that the sum of an accepted offset and
// an accepted size still fits in uint32_t.
uint32_t checkedSize(std::size_t bytes)
{
    if (bytes > std::numeric_limits<uint32_t>::max() / 2)
        throw std::length_error("record texts too large");
    return uint32_t(bytes);
}

// Zero bytes give a null pointer without an allocation; the copies into a text buffer are
// therefore skipped when there is nothing to copy.
char *allocate(std::size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    char *memory = static_cast<char *>(std::malloc(bytes));
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

} // namespace

// Without a block there is no text buffer either, so copying an empty record leaves both pointers
// null. The whole used part of the text buffer is copied, outgrown bytes included, which keeps
// every slot offset and the unused count valid.
OVFieldStore::OVFieldStore(const OVFieldStore &other)
{
    if (!other.m_block)
        return;
    // At the exact size: copies of records (clones of cache items) live as long as the originals.
    const Header &source = *other.header();
    // The counts serve as capacities here: a source with 4 texts in room for 6 is copied into room
    // for 4.
    const std::size_t bytes = blockSize(source.count);
    m_block = allocate(bytes);
    Header &head = *header();
    head = source;
    // Must come before the array copies, since the accessors work out each array's position from
    // the capacities in the header.
    std::copy(source.count, source.count + 3, head.capacity);
    std::memcpy(int64Values(), other.int64Values(), source.count[Int64] * sizeof(int64_t));
    std::memcpy(int64Names(), other.int64Names(), source.count[Int64] * sizeof(OVFieldName));
    std::memcpy(int32Slots(), other.int32Slots(), source.count[Int32] * sizeof(Int32Slot));
    std::memcpy(textSlots(), other.textSlots(), source.count[Text] * sizeof(TextSlot));
    head.charsCapacity = source.charsSize;
    m_chars = allocate(source.charsSize);
    if (source.charsSize > 0)
        std::memcpy(m_chars, other.m_chars, source.charsSize);
}

OVFieldStore &OVFieldStore::operator=(const OVFieldStore &other)
{
    if (this != &other) {
        // The copy is complete before anything of this record is freed, so a failed allocation
        // leaves the record as it was.
        OVFieldStore copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Takes both allocations over and leaves the other record empty, like a newly constructed one.
OVFieldStore &OVFieldStore::operator=(OVFieldStore &&other) noexcept
{
    if (this != &other) {
        std::free(m_block);
        std::free(m_chars);
        m_block = other.m_block;
        m_chars = other.m_chars;
        other.m_block = nullptr;
        other.m_chars = nullptr;
    }
    return *this;
}

OVFieldStore::~OVFieldStore()
{
    std::free(m_block);
    std::free(m_chars);
}

int OVFieldStore::find(Kind kind, OVFieldName name) const
{
    if (!m_block || name.isNull())
        return -1;
    const std::size_t count = header()->count[kind];
    switch (kind) {
    case Text: {
        const TextSlot *slots = textSlots();
        for (std::size_t i = 0; i < count; ++i)
            if (slots[i].name == name)
                return int(i);
        break;
    }
    case Int32: {
        const Int32Slot *slots = int32Slots();
        for (std::size_t i = 0; i < count; ++i)
            if (slots[i].name == name)
                return int(i);
        break;
    }
    case Int64: {
        const OVFieldName *names = int64Names();
        for (std::size_t i = 0; i < count; ++i)
            if (names[i] == name)
                return int(i);
        break;
    }
    }
    return -1;
}

// The index must be below the count of the kind; it is not checked.
OVFieldName OVFieldStore::nameAt(Kind kind, std::size_t index) const
{
    switch (kind) {
    case Text: return textSlots()[index].name;
    case Int32: return int32Slots()[index].name;
    case Int64: return int64Names()[index];
    }
    return OVFieldName();
}

bool OVFieldStore::goesLast(Kind kind, OVFieldName name) const
{
    const std::size_t count = this->count(kind);
    // Strictly less, so the name that is already last gives false and the setters go on to find
    // it. An empty kind gives true without touching a block, which may not exist yet.
    return count == 0 || nameAt(kind, count - 1) < name;
}

std::size_t OVFieldStore::insertionPoint(Kind kind, OVFieldName name) const
{
    const std::size_t count = this->count(kind);
    if (goesLast(kind, name))
        return count;
    std::size_t index = 0;
    // Stops at the first name that sorts after the new one: with a and c stored, b gets index 1,
    // and c moves to 2.
    while (index < count && !(name < nameAt(kind, index)))
        ++index;
    return index;
}

void OVFieldStore::relayout(const uint16_t *capacities)
{
    // Read before anything is freed: the capacities may lie in the old block.
    uint16_t capacity[3];
    std::copy(capacities, capacities + 3, capacity);
    char *block = allocate(blockSize(capacity));
    Header *to = reinterpret_cast<Header *>(block);
    std::memset(to, 0, sizeof(Header));
    std::copy(capacity, capacity + 3, to->capacity);
    // The accessors still read the old block here, with its old capacities, while the targets are
    // computed from the new ones. That is why m_block is replaced only after the copies.
    if (m_block) {
        const Header &from = *header();
        std::copy(from.count, from.count + 3, to->count);
        to->charsSize = from.charsSize;
        to->charsCapacity = from.charsCapacity;
        to->unused = from.unused;
        const std::size_t n64 = from.count[Int64];
        std::memcpy(block + sizeof(Header), int64Values(), n64 * sizeof(int64_t));
        std::memcpy(block + int64NamesAt(capacity), int64Names(), n64 * sizeof(OVFieldName));
        std::memcpy(block + int32At(capacity), int32Slots(), from.count[Int32] * sizeof(Int32Slot));
        std::memcpy(block + textSlotsAt(capacity), textSlots(), from.count[Text] * sizeof(TextSlot));
    }
    std::free(m_block);
    m_block = block;
}

void OVFieldStore::resizeChars(uint32_t capacity)
{
    // The size and capacity of the text buffer live in the block's header, so a record without a
    // block first gets one with no field slots.
    if (!m_block) {
        const uint16_t none[3] = {};
        relayout(none);
    }
    Header &head = *header();
    char *chars = allocate(capacity);
    if (head.charsSize > 0)
        std::memcpy(chars, m_chars, head.charsSize);
    std::free(m_chars);
    m_chars = chars;
    head.charsCapacity = capacity;
}

// The arguments are totals, not additions, and existing room never shrinks: capacities of 3, 0 and
// 0 with a request for 2, 4 and 0 become 3, 4 and 0. Requests beyond the field limit are cut to
// it.
void OVFieldStore::reserve(std::size_t texts, std::size_t int32s, std::size_t int64s, std::size_t textBytes)
{
    uint16_t capacity[3] = {};
    if (m_block)
        std::copy(header()->capacity, header()->capacity + 3, capacity);
    const std::size_t wanted[3] = {texts, int32s, int64s};
    // A missing block is created even when no fields are wanted, because the text capacity below
    // is read from its header.
    bool grow = !m_block;
    for (int kind = 0; kind < 3; ++kind) {
        if (wanted[kind] > capacity[kind]) {
            capacity[kind] = uint16_t(std::min(wanted[kind], maxFields));
            grow = true;
        }
    }
    if (grow)
        relayout(capacity);
    if (textBytes > header()->charsCapacity)
        resizeChars(checkedSize(textBytes));
}

void OVFieldStore::makeRoomFor(Kind kind)
{
    if (m_block && header()->count[kind] < header()->capacity[kind])
        return;
    uint16_t capacity[3] = {};
    if (m_block)
        std::copy(header()->capacity, header()->capacity + 3, capacity);
    // From nothing the capacity goes 3, 6, 9, 12, then by half to 18 and 27. At 65535 a further
    // field throws before anything is changed.
    const std::size_t now = capacity[kind];
    if (now >= maxFields)
        throw std::length_error("too many fields in a record");
    // Grow in small steps: records are filled one field at a time and then live long, so
    // doubling would leave a good part of every block unused.
    capacity[kind] = uint16_t(std::min(now < 12 ? now + 3 : now + now / 2, maxFields));
    relayout(capacity);
}

void OVFieldStore::setInt32(OVFieldName name, int32_t value)
{
    // A name beyond the last one cannot be present, so filling in name order needs no search.
    const int at = goesLast(Int32, name) ? -1 : find(Int32, name);
    if (at >= 0) {
        int32Slots()[at].value = value;
        return;
    }
    // Before the slot pointer is taken, as the block may move. There is then at least one free
    // slot for the shift below.
    makeRoomFor(Int32);
    const std::size_t index = insertionPoint(Int32, name);
    Int32Slot *slots = int32Slots();
    const std::size_t count = header()->count[Int32];
    std::memmove(slots + index + 1, slots + index, (count - index) * sizeof(Int32Slot));
    slots[index] = Int32Slot{name, value};
    ++header()->count[Int32];
}

void OVFieldStore::setInt64(OVFieldName name, int64_t value)
{
    const int at = goesLast(Int64, name) ? -1 : find(Int64, name);
    if (at >= 0) {
        int64Values()[at] = value;
        return;
    }
    makeRoomFor(Int64);
    const std::size_t index = insertionPoint(Int64, name);
    const std::size_t count = header()->count[Int64];
    int64_t *values = int64Values();
    OVFieldName *names = int64Names();
    // Values and names are separate arrays matched by index, so both shift by the same step;
    // moving only one would pair values with the wrong names.
    std::memmove(values + index + 1, values + index, (count - index) * sizeof(int64_t));
    std::memmove(names + index + 1, names + index, (count - index) * sizeof(OVFieldName));
    values[index] = value;
    names[index] = name;
    ++header()->count[Int64];
}

// Returns the index of the first match and skips the slot given as except, so that a slot being
// overwritten does not match its own old value. Values under 8 bytes are not looked up and get
// bytes of their own.
int OVFieldStore::equalText(const char *data, std::size_t size, int except) const
{
    if (size < 8 || !m_block)
        return -1;
    const std::size_t count = header()->count[Text];
    const TextSlot *slots = textSlots();
    for (std::size_t i = 0; i < count; ++i) {
        if (int(i) != except && slots[i].size == size && std::memcmp(m_chars + slots[i].offset, data, size) == 0)
            return int(i);
    }
    return -1;
}

int64_t OVFieldStore::endOfText(const char *data, std::size_t size) const
{
    if (size < 8 || !m_block)
        return -1;
    const std::size_t count = header()->count[Text];
    const TextSlot *slots = textSlots();
    for (std::size_t i = 0; i < count; ++i) {
        const TextSlot &slot = slots[i];
        // The result is an offset into the buffer, not a slot index: a value of 20 bytes at offset
        // 10 that ends with the 8 bytes sought gives 22. The size test comes first, so the
        // subtraction stays within the slot.
        if (slot.size >= size && std::memcmp(m_chars + slot.offset + slot.size - size, data, size) == 0)
            return int64_t(slot.offset + slot.size - size);
    }
    return -1;
}

bool OVFieldStore::onlySuffixesShare(std::size_t index, const char *data, std::size_t size) const
{
    const std::size_t count = header()->count[Text];
    const TextSlot *slots = textSlots();
    const TextSlot &slot = slots[index];
    const uint32_t end = slot.offset + slot.size;
    for (std::size_t i = 0; i < count; ++i) {
        const TextSlot &other = slots[i];
        // Half-open ranges overlap when each starts before the other ends. An empty slot, at
        // offset 0 with size 0, overlaps nothing.
        if (i == index || !(other.offset < end && slot.offset < other.offset + other.size))
            continue;
        // Refuses a slot with equal bytes, one that lies around this value, and one whose bytes
        // the new value does not end with; moving the end would change what those slots read.
        if (other.offset + other.size != end || other.offset <= slot.offset || other.size > size
            || std::memcmp(data + size - other.size, m_chars + other.offset, other.size) != 0)
            return false;
    }
    return true;
}

bool OVFieldStore::isShared(std::size_t index) const
{
    const std::size_t count = header()->count[Text];
    const TextSlot *slots = textSlots();
    const TextSlot &slot = slots[index];
    for (std::size_t i = 0; i < count; ++i) {
        const TextSlot &other = slots[i];
        if (i != index && other.offset < slot.offset + slot.size && slot.offset < other.offset + other.size)
            return true;
    }
    return false;
}

void OVFieldStore::appendText(const char *data, std::size_t size)
{
    // Does not check the capacity: the caller has made room for the bytes.
    Header &head = *header();
    if (size > 0)
        std::memcpy(m_chars + head.charsSize, data, size);
    head.charsSize += uint32_t(size);
}

void OVFieldStore::rewrite(int replaced, const char *data, std::size_t size)
{
    Header &head = *header();
    const std::size_t count = head.count[Text];
    // These are views into the old buffer, which is therefore freed only at the very end. A
    // replaced index of -1 matches no slot and keeps all values.
    std::vector<std::string_view> values;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(int(i) == replaced ? std::string_view(data, size) : textAt(i));
    // The first of equal longer values keeps the bytes; the others point there.
    std::vector<int> sameAs(count, -1);
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (values[i].size() >= 8) {
            for (std::size_t j = 0; j < i; ++j) {
                // Only a slot that keeps its own bytes can be pointed to, and it lies earlier, so
                // its new offset is known when it is needed: for values A, B, A the list becomes
                // -1, -1, 0. A value that shared just the end of another is written out separately
                // here.
                if (sameAs[j] < 0 && values[j] == values[i]) {
                    sameAs[i] = int(j);
                    break;
                }
            }
        }
        if (sameAs[i] < 0)
            total += values[i].size();
    }
    char *old = m_chars;
    // If the size check or the allocation throws, the old buffer and the header are still
    // untouched.
    m_chars = allocate(checkedSize(total));
    head.charsCapacity = uint32_t(total);
    head.charsSize = 0;
    head.unused = 0;
    TextSlot *slots = textSlots();
    for (std::size_t i = 0; i < count; ++i) {
        if (values[i].empty()) {
            slots[i].offset = 0;
        } else if (sameAs[i] >= 0) {
            slots[i].offset = slots[sameAs[i]].offset;
        } else {
            slots[i].offset = head.charsSize;
            appendText(values[i].data(), values[i].size());
        }
        slots[i].size = uint32_t(values[i].size());
    }
    std::free(old);
}

bool OVFieldStore::holdsText(const char *data, std::size_t size) const
{
    // The start address alone decides, since a view of a stored text begins inside the used bytes.
    return m_block && size > 0 && data >= m_chars && data < m_chars + header()->charsSize;
}

void OVFieldStore::setText(OVFieldName name, const char *data, std::size_t size)
{
    checkedSize(size);
    // A value read from this record may move with the buffer while it is written.
    if (holdsText(data, size)) {
        const std::string copy(data, size);
        setText(name, copy.data(), copy.size());
        return;
    }
    const int at = goesLast(Text, name) ? -1 : find(Text, name);
    if (at >= 0) {
        TextSlot &slot = textSlots()[at];
        Header &head = *header();
        const int same = equalText(data, size, at);
        if (same >= 0) {
            // Asked while the slot still has its old offset. Bytes that another slot reads are
            // still in use and must not be counted as unused.
            if (!isShared(std::size_t(at)))
                head.unused += slot.size;
            slot.offset = textSlots()[same].offset;
            slot.size = uint32_t(size);
            return;
        }
        // Shared bytes are never overwritten in place, as that would change the other slot's text
        // too.
        const bool shared = isShared(std::size_t(at));
        if (!shared && (size <= slot.size || (slot.offset + slot.size == head.charsSize
                                              && head.charsSize - slot.size + size <= head.charsCapacity))) {
            // Where the old value was: shorter, or the last of the buffer with room after it.
            if (size > 0)
                std::memcpy(m_chars + slot.offset, data, size);
            // The test needs the old size, so the slot's size is updated after it. With 40 bytes
            // used, a last value of 10 bytes at offset 30 replaced by 20 bytes makes 50 used; a
            // value in the middle going from 10 to 6 bytes adds 4 unused.
            if (slot.offset + slot.size == head.charsSize)
                head.charsSize = slot.offset + uint32_t(size);
            else
                head.unused += slot.size - uint32_t(size);
            slot.size = uint32_t(size);
            if (size == 0)
                slot.offset = 0;
            return;
        }
        if (std::size_t(head.charsSize) + size > head.charsCapacity) {
            // Written anew at the exact size, without the old value.
            rewrite(at, data, size);
            return;
        }
        if (!shared)
            head.unused += slot.size;
        // The offset is the current end of the used bytes, so it has to be read before appendText
        // moves that end.
        slot.offset = size == 0 ? 0 : head.charsSize;
        slot.size = uint32_t(size);
        appendText(data, size);
        // Values outgrown leave their old bytes behind; once those are the larger part, the
        // texts are written anew without them.
        if (head.unused >= 64 && head.unused * 2 >= head.charsSize)
            rewrite(-1, nullptr, 0);
        return;
    }
    makeRoomFor(Text);
    // An equal value is preferred, then the end of a longer one. With "/docs/2024/report.txt"
    // stored at offset 0, adding "report.txt" copies no bytes and points to offset 11; "a.txt"
    // would be too short to share.
    const int same = equalText(data, size, -1);
    const int64_t within = same < 0 ? endOfText(data, size) : -1;
    if (same < 0 && within < 0 && std::size_t(header()->charsSize) + size > header()->charsCapacity) {
        // A little room ahead rather than doubling: records are filled a field at a time and
        // then live long.
        resizeChars(checkedSize(std::size_t(header()->charsSize) + size + 48));
    }
    // Taken only now, because making room for the slot or the bytes may have replaced the block.
    Header &head = *header();
    const std::size_t index = insertionPoint(Text, name);
    TextSlot *slots = textSlots();
    // Worked out before the slots shift, since the index in same refers to their positions before
    // the insertion.
    const uint32_t offset = same >= 0 ? slots[same].offset : within >= 0 ? uint32_t(within) : size == 0 ? 0 : head.charsSize;
    const TextSlot added{name, offset, uint32_t(size)};
    std::memmove(slots + index + 1, slots + index, (head.count[Text] - index) * sizeof(TextSlot));
    slots[index] = added;
    ++head.count[Text];
    if (same < 0 && within < 0)
        appendText(data, size);
}

void OVFieldStore::replaceText(OVFieldName name, const char *data, std::size_t size)
{
    checkedSize(size);
    if (holdsText(data, size)) {
        const std::string copy(data, size);
        replaceText(name, copy.data(), copy.size());
        return;
    }
    const int at = find(Text, name);
    // Handed to setText when the name is new, when other slots use the old bytes in a way that
    // moving would break, or when an equal value is already stored and can be shared.
    if (at < 0 || !onlySuffixesShare(std::size_t(at), data, size) || equalText(data, size, at) >= 0) {
        setText(name, data, size);
        return;
    }
    Header &head = *header();
    TextSlot &slot = textSlots()[at];
    // The used bytes once the new value has taken the old one's place. If they do not fit, the
    // buffer is rebuilt with the new value in it.
    const std::size_t needed = std::size_t(head.charsSize) - slot.size + size;
    if (needed > head.charsCapacity) {
        rewrite(at, data, size);
        return;
    }
    const uint32_t end = slot.offset + slot.size;
    // The tail moves before the new value is written, or a longer value would overwrite it; the
    // ranges may overlap, hence memmove.
    std::memmove(m_chars + slot.offset + size, m_chars + end, head.charsSize - end);
    if (size > 0)
        std::memcpy(m_chars + slot.offset, data, size);
    // Every other text lies wholly before the old value, wholly after it, or at its end (which
    // the new value ends with too): those after it and at its end move with its end.
    const int64_t shift = int64_t(size) - int64_t(slot.size);
    // Example: a 10-byte value at offset 4 becomes 25 bytes, so end is 14 and the shift is 15. A
    // text at 14 moves to 29, and an 8-byte one sharing the end moves from 6 to 21, again ending
    // at 29. Empty texts are left out because they stay at offset 0.
    TextSlot *slots = textSlots();
    for (std::size_t i = 0; i < head.count[Text]; ++i) {
        const bool after = slots[i].offset >= end;
        const bool atItsEnd = slots[i].offset > slot.offset && slots[i].offset + slots[i].size == end;
        if (int(i) != at && slots[i].size > 0 && (after || atItsEnd))
            slots[i].offset = uint32_t(int64_t(slots[i].offset) + shift);
    }
    // The slot's own size and offset change only after the loop, which compares the other slots
    // with its start.
    slot.size = uint32_t(size);
    if (size == 0)
        slot.offset = 0;
    head.charsSize = uint32_t(needed);
}

} // namespace Corvane
