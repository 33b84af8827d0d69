#pragma once

#include <QString>

// The paths of the system tools the application runs. On Linux most of them do not exist, and
// the callers report the failure as they would for a failing tool; tests put recording fake
// tools in their place.
class SystemToolTable
{
public:
    // "pluginkit", "hdiutil", "open", "umount": the path to run; empty for an unknown name.
    static QString path(const QString &tool);
    // Replaces one entry (an empty path restores the default).
    static void setPath(const QString &tool, const QString &path);
};
