#pragma once

#include <QStringList>

#include <memory>
#include <string>

class MoveToDriveInterface;

// Hands the root folder's items to the platform's mover when the root folder moves.
class MoveToDrive
{
public:
    MoveToDrive() = default;
    std::unique_ptr<MoveToDriveInterface> createMoveToDriveImpl();
    // Leaves the destination itself out of the items; returns the mover's success.
    bool move(const QStringList &items, const std::string &destination, bool &aborted);
};
