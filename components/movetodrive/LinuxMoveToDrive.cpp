/*
 * Moves a list of paths into one folder, keeping each item's base name. It goes on after a
 * refusal, so one taken name does not hold up the rest; a single failure still makes the answer
 * false, so false can also mean that some items were moved.
 */
#include "components/movetodrive/LinuxMoveToDrive.h"

#include "common/utils/FileSystem.h"
#include "common/utils/FileSystemOS.h"
#include "common/utils/Obfuscator.h"

#include <easylogging++.h>

#include <QString>

bool LinuxMoveToDrive::move(const std::vector<std::wstring> &items, const std::string &destination, bool &aborted)
{
    aborted = false;
    if (items.empty()) {
        LOG(ERROR) << "move" << ": no item to move";
        return false;
    }
    // "/a" and "/a/" both give "/a/"; empty() is tested first because back() on an empty string is
    // undefined.
    const std::string folder = destination + (destination.empty() || destination.back() != '/' ? "/" : "");
    bool allMoved = true;
    for (const std::wstring &item : items) {
        const std::string source = QString::fromStdWString(item).toStdString();
        const std::string target = folder + Corvane::FileSystem::baseName(source);
        // The move itself never replaces anything either; this only gives the refusal its own line.
        Corvane::FileStat status;
        if (Corvane::FileSystemOS::lstatFile(target, status) == 0) {
            LOG(ERROR) << "move" << ": an item of that name is already there, not moved: "
                       << Obfuscator::filePath(source);
            allMoved = false;
            continue;
        }
        if (!Corvane::FileSystem::moveRecursively(source, target)) {
            LOG(ERROR) << "move" << ": cannot move " << Obfuscator::filePath(source) << " into "
                       << Obfuscator::filePath(destination);
            allMoved = false;
        }
    }
    return allMoved;
}
