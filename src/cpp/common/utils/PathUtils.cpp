#include "common/utils/PathUtils.h"

#include "common/utils/StringsUtils.h"

#include <ctime>
#include <locale.h>

namespace {

bool endsWithSlash(const std::string &path)
{
    return !path.empty() && path.back() == '/';
}

// Every comparison works on the path with one "/" appended unless it ends with one. The
// comparisons follow that form without building the copy: the sync passes call them for every
// item against every watched folder.
size_t normalizedLength(const std::string &path)
{
    return path.size() + (endsWithSlash(path) ? 0 : 1);
}

// The longest start of the text within maxBytes that ends at a character boundary: no UTF-8
// sequence is cut in two, whatever else the bytes are.
std::size_t characterBoundary(const std::string &text, std::size_t maxBytes)
{
    if (maxBytes >= text.size())
        return text.size();
    std::size_t end = maxBytes;
    // A continuation byte (10xxxxxx) goes with the character before it.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80 && maxBytes - end < 3)
        --end;
    return end;
}

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

bool PathUtils::isParentAndChild(const std::string &parent, const std::string &child)
{
    if (normalizedLength(child) <= normalizedLength(parent))
        return false;
    // The normalised parent is shorter than the normalised child, so it lies within the child's
    // own bytes: the child starts with the parent and, where the parent lacks its slash, has one.
    if (child.compare(0, parent.size(), parent) != 0)
        return false;
    return endsWithSlash(parent) || child[parent.size()] == '/';
}

bool PathUtils::isAtOrBelow(const std::string &folder, const std::string &path)
{
    return path == folder || isParentAndChild(folder, path);
}

bool PathUtils::isChildOfAny(const std::string &path, const std::vector<std::string> &list)
{
    for (const std::string &entry : list) {
        if (isParentAndChild(entry, path))
            return true;
    }
    return false;
}

bool PathUtils::isInPathOfAny(const std::string &path, const std::vector<std::string> &list)
{
    for (const std::string &entry : list) {
        if (isEqualPathes(entry, path) || isParentAndChild(path, entry))
            return true;
    }
    return false;
}

bool PathUtils::isPathInList(const std::string &path, const std::vector<std::string> &list)
{
    for (const std::string &entry : list) {
        if (isEqualPathes(entry, path))
            return true;
    }
    return false;
}

bool PathUtils::isEqualPathes(const std::string &first, const std::string &second)
{
    if (endsWithSlash(first) == endsWithSlash(second))
        return first == second;
    const std::string &withSlash = endsWithSlash(first) ? first : second;
    const std::string &without = endsWithSlash(first) ? second : first;
    return withSlash.size() == without.size() + 1 && withSlash.compare(0, without.size(), without) == 0;
}

std::string PathUtils::removeTrailingSlashes(const std::string &path)
{
    return Corvane::StringsUtils::trimTrailing(path, '/');
}

std::string PathUtils::getParentPath(const std::string &path)
{
    const size_t last = path.rfind('/');
    if (last == std::string::npos)
        return path;
    return path.substr(0, last);
}

std::string PathUtils::buildNewPath(const std::string &path, const std::string &oldPart,
                                    const std::string &newPart)
{
    const size_t position = path.find(oldPart);
    if (position == std::string::npos)
        return {};
    std::string result = path;
    result.replace(position, oldPart.size(), newPart);
    return result;
}

std::string PathUtils::generateConflictTimePrefix(int64_t seconds)
{
    const time_t time = static_cast<time_t>(seconds);
    struct tm local = {};
    if (!localtime_r(&time, &local))
        return {};
    char buffer[26] = {};
    if (strftime_l(buffer, sizeof buffer, "-%a-%d-%m-%Y-%H-%M-%S", &local, cLocale()) == 0)
        return {};
    return buffer;
}

std::string PathUtils::markedName(const std::string &name, const std::string &mark, std::size_t maxBytes,
                                  bool beforeExtension)
{
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = beforeExtension && dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    const auto fitted = [&](const std::string &keep, const std::string &tail) -> std::string {
        if (mark.size() + tail.size() >= maxBytes)
            return {};
        const std::size_t room = maxBytes - mark.size() - tail.size();
        const std::size_t end = characterBoundary(keep, room);
        if (end == 0 && !keep.empty())
            return {};
        return keep.substr(0, end) + mark + tail;
    };
    if (std::string result = fitted(stem, extension); !result.empty() || extension.empty())
        return result;
    return fitted(name, std::string());
}
