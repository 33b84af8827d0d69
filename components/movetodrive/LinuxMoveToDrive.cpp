#include "components/movetodrive/LinuxMoveToDrive.h"

#include "common/utils/FileSystem.h"

#include <easylogging++.h>

#include <QString>

bool LinuxMoveToDrive::move(const std::vector<std::wstring> &items, const std::string &destination, bool &aborted)
{
    aborted = false;
    for (const std::wstring &item : items) {
        const std::string source = QString::fromStdWString(item).toStdString();
        const std::string target = destination + (destination.empty() || destination.back() != '/' ? "/" : "")
            + Corvane::FileSystem::baseName(source);
        if (!Corvane::FileSystem::moveRecursively(source, target)) {
            LOG(ERROR) << "move: cannot move an item into " << destination;
            return false;
        }
    }
    return true;
}
