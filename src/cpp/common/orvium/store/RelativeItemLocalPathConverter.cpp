/*
 * Translates local paths between the full form and the "./" form by swapping one prefix for the
 * other. The constructor normalises the root once, and both directions rely on its single trailing
 * "/". Paths that do not carry the expected prefix pass through unchanged. Only text is compared;
 * the file system is not consulted.
 */
#include "common/orvium/store/RelativeItemLocalPathConverter.h"

namespace {

const char kRelativePrefix[] = "./";

// The root with one trailing "/", whatever the configuration gave; "/" stays "/".
std::string normalisedRoot(const std::string &rootPath)
{
    if (rootPath.empty())
        return std::string();
    std::string root = rootPath;
    removeLastOf(root, "/");
    // Trimming leaves a root made only of slashes whole, so "///" arrives here unchanged and is
    // reduced to "/". "/data//" has already become "/data" and gets one "/" back below.
    if (root.find_first_not_of('/') == std::string::npos)
        return "/";
    return root + "/";
}

bool startsWith(const std::string &text, const std::string &prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

void removeLastOf(std::string &text, const std::string &set)
{
    const std::string::size_type last = text.find_last_not_of(set);
    // No match means the text is empty or consists only of characters in the set; it is then left
    // alone, which keeps "/" from becoming empty.
    if (last != std::string::npos)
        text.erase(last + 1);
}

RelativeItemLocalPathConverter::RelativeItemLocalPathConverter(const std::string &rootPath)
    : m_rootPath(normalisedRoot(rootPath))
{}

bool RelativeItemLocalPathConverter::isBelowRoot(const std::string &fullPath) const
{
    if (m_rootPath.empty())
        return false;
    // The trailing "/" of the root keeps siblings out: "/data2/x" does not start with "/data/".
    if (startsWith(fullPath, m_rootPath))
        return true;
    std::string trimmed = m_rootPath;
    removeLastOf(trimmed, "/");
    return fullPath == trimmed;
}

std::string RelativeItemLocalPathConverter::convertToRelativePath(const std::string &fullPath) const
{
    // Without a root there is nothing to be relative to: the path is kept as it is.
    if (!isBelowRoot(fullPath))
        return fullPath;
    if (startsWith(fullPath, m_rootPath))
        return kRelativePrefix + fullPath.substr(m_rootPath.size());
    return kRelativePrefix;
}

std::string RelativeItemLocalPathConverter::convertToFullPath(const std::string &storedPath) const
{
    if (m_rootPath.empty() || !startsWith(storedPath, kRelativePrefix))
        return storedPath;
    // The array size includes the terminating zero, so 3 - 1 leaves the two characters of the
    // prefix.
    const std::size_t prefix = sizeof(kRelativePrefix) - 1;
    if (storedPath.size() == prefix) {
        // The cache keeps the root folder itself without its final "/".
        std::string root = m_rootPath;
        removeLastOf(root, "/");
        return root;
    }
    // Built in place: every record read from the cache goes through here.
    std::string full;
    // Root "/data/" and "./a.txt" need 6 + 7 - 2 = 11 characters, exactly the length of
    // "/data/a.txt".
    full.reserve(m_rootPath.size() + storedPath.size() - prefix);
    full.append(m_rootPath).append(storedPath, prefix, std::string::npos);
    return full;
}

std::string RelativeItemLocalPathConverter::convertToRelativePath(const std::string &rootPath,
                                                                  const std::string &fullPath)
{
    // Normalises the root again on each call; for many paths a kept converter object does that
    // work once.
    return RelativeItemLocalPathConverter(rootPath).convertToRelativePath(fullPath);
}

std::string RelativeItemLocalPathConverter::convertToFullPath(const std::string &rootPath,
                                                              const std::string &storedPath)
{
    return RelativeItemLocalPathConverter(rootPath).convertToFullPath(storedPath);
}
