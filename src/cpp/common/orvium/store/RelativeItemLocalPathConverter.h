#pragma once

#include <string>

// The form in which the item caches keep local paths: "./" followed by the path below the root
// folder, so that the caches stay valid when the root folder moves. A path outside the root is
// kept as it is. The root may be given with or without trailing "/" characters.
class RelativeItemLocalPathConverter
{
public:
    explicit RelativeItemLocalPathConverter(const std::string &rootPath);

    // "/root/a" and "/root/a/" become "./a" and "./a/"; "/root" and "/root/" become "./".
    std::string convertToRelativePath(const std::string &fullPath) const;
    // "./a" becomes "/root/a" and "./" the root without its final "/"; anything else stays.
    std::string convertToFullPath(const std::string &storedPath) const;
    // True when the path is the root or lies below it, so that it has a relative form.
    bool isBelowRoot(const std::string &fullPath) const;

    static std::string convertToRelativePath(const std::string &rootPath, const std::string &fullPath);
    static std::string convertToFullPath(const std::string &rootPath, const std::string &storedPath);

    const std::string &rootPath() const { return m_rootPath; }

private:
    // The root with exactly one trailing "/"; empty when there is no root.
    std::string m_rootPath;
};

// Cuts the trailing characters that belong to the set; a text made only of them stays whole.
void removeLastOf(std::string &text, const std::string &set);
