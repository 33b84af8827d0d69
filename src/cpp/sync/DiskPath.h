#pragma once

#include <string>

namespace Sync {

// Paths of items, as the scan, the cache and the server know them, are in Unicode form C; the
// disk may keep a name decomposed (some tools and file systems write names so). Every operation
// on the local disk turns the item's path into the disk's spelling through one of these, and
// every comparison with the cache and the server stays on the composed path.
namespace DiskPath {

// The disk's spelling of the path of an item that should be there: the path itself when it is
// there, which costs one lstat (none for an ASCII path); otherwise each missing component is
// looked for among its folder's entries by its composed form. Components without a match are
// kept as given, so for an absent item the result is where it would be.
std::string existing(const std::string &path);

// Where a new item at the path goes: its folder as the disk spells it, its own name as given.
// The folder alone is resolved, so placing a new item never lists a folder when names on disk
// are composed.
std::string forNew(const std::string &path);

} // namespace DiskPath

} // namespace Sync
