#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Comparisons of "/"-separated paths. Every comparison treats a path as if it ended with one "/"
// (the empty path as "/") and is otherwise byte-exact: no case folding, no "." or ".." resolution,
// no collapsing of "//".
class PathUtils
{
public:
    // The child lies strictly below the parent: /a is a parent of /a/b, but not of /ab nor of /a/.
    static bool isParentAndChild(const std::string &parent, const std::string &child);
    // The path is the folder itself or lies below it.
    static bool isAtOrBelow(const std::string &folder, const std::string &path);
    // Some entry is a parent of the path.
    static bool isChildOfAny(const std::string &path, const std::vector<std::string> &list);
    // Some entry equals the path or lies below it.
    static bool isInPathOfAny(const std::string &path, const std::vector<std::string> &list);
    // Some entry equals the path.
    static bool isPathInList(const std::string &path, const std::vector<std::string> &list);
    static bool isEqualPathes(const std::string &first, const std::string &second);

    // Every trailing "/" removed; "/" gives an empty text.
    static std::string removeTrailingSlashes(const std::string &path);
    // The text before the last "/"; a path without one is returned unchanged.
    static std::string getParentPath(const std::string &path);
    // The path with the first occurrence of oldPart replaced by newPart; empty when there is none.
    static std::string buildNewPath(const std::string &path, const std::string &oldPart,
                                    const std::string &newPart);

    // "-Thu-10-12-2026-00-08-14": the local time, weekday in the C locale whatever the user's
    // locale; empty when it cannot be formatted in 25 characters.
    static std::string generateConflictTimePrefix(int64_t seconds);

    // The name with the mark put between its stem and its extension ("report.pdf" gives
    // "report<mark>.pdf"; a name without a dot, or with only a leading one, gets it at its end),
    // the stem shortened at a character boundary until the name takes at most maxBytes bytes.
    // When the extension leaves no room for a character of stem, the whole name is shortened
    // instead. Empty when not even that fits. `beforeExtension` false: the mark follows the whole
    // name (a folder's), which alone is shortened.
    static std::string markedName(const std::string &name, const std::string &mark, std::size_t maxBytes,
                                  bool beforeExtension = true);
};
