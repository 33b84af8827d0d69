/*
 * Filters the root folder's item list and hands the rest, as wide strings, to the Linux mover,
 * whose answer it returns.
 */
#include "components/movetodrive/MoveToDrive.h"

#include "components/movetodrive/LinuxMoveToDrive.h"

std::unique_ptr<MoveToDriveInterface> MoveToDrive::createMoveToDriveImpl()
{
    return std::make_unique<LinuxMoveToDrive>();
}

bool MoveToDrive::move(const QStringList &items, const std::string &destination, bool &aborted)
{
    const QString target = QString::fromStdString(destination);
    std::vector<std::wstring> paths;
    for (const QString &item : items) {
        // An exact text comparison: the destination is left out only when spelt as in the list.
        if (item != target)
            paths.push_back(item.toStdWString());
    }
    LinuxMoveToDrive mover;
    return mover.move(paths, destination, aborted);
}
