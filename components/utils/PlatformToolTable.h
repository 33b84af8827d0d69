#pragma once

#include <QString>
#include <QStringList>

// The command-line tools of the self-upgrade and the file-manager extension, called with the
// argument lists of their macOS counterparts. On Linux each has a built-in stand-in: the disk image
// is a zip archive that "attach" extracts into the mount point and "detach" (or the unmount tool)
// removes again; opening the installer package runs its "install" program with the install prefix;
// the extension registry does not exist and fails. A program set for a tool replaces the built-in
// one (tests record the calls that way).
class PlatformToolTable
{
public:
    enum Tool {
        DiskImageTool, // "/usr/bin/hdiutil"
        OpenTool,      // "/usr/bin/open"
        UnmountTool,   // "/sbin/umount"
        PluginKitTool, // "/usr/bin/pluginkit"
    };

    static QString toolPath(Tool tool);

    // Runs the tool and waits for it: its exit code, -2 when it could not be started, -1 when it
    // crashed.
    static int run(Tool tool, const QStringList &arguments);
    // Starts the tool without waiting for it; false when it could not be started.
    static bool start(Tool tool, const QStringList &arguments);
    // False for a tool that has no counterpart on this platform (the extension registry) unless a
    // program was set for it.
    static bool exists(Tool tool);

    // A program to run in place of the built-in tool; empty: the built-in one again.
    static void setProgram(Tool tool, const QString &program);
    // Where an installer package installs to: the folder above the running program's "bin".
    static QString installPrefix();
    static void setInstallPrefix(const QString &prefix);
    // Folders the detach and unmount stand-ins may remove: mount points made for upgrade packages.
    static QString mountPointParent();
    // Creates that folder for this user alone; false when it cannot be had so.
    static bool makeMountPointParent();
    static bool isMountPoint(const QString &path);

    // What "attach" may unpack, counted as it is written: no more than maxRatio times the
    // archive's own size, and no more than leaves keepFreeBytes free on the mount point's file
    // system. Programs and libraries deflate to about a third of their size and texts to a tenth,
    // so a real package stays well below the ratio, while an archive made to fill a disk
    // (hundreds to a thousand times its size) goes far beyond it. Every folder and file made
    // counts a block besides its bytes, as it takes one on the disk however little it holds, and
    // no more than maxEntries of them are made, every entry of the archive counted, whether it
    // makes something or names a folder made before. Whatever its ratio, an archive may unpack to
    // minBytes: the blocks of the few folders and files of a small archive fill no disk. The
    // system walks every path it is given, one folder after the other: each folder made or
    // examined and each file made costs its depth below the mount point, and no more than
    // maxPathSteps of those are spent (a real package, a few folders deep, needs a few per entry;
    // an archive of paths thousands of folders deep would keep the system busy for minutes).
    struct UnpackLimits
    {
        qint64 maxRatio = 32;
        qint64 keepFreeBytes = qint64(128) << 20;
        qint64 maxEntries = 20000;
        qint64 minBytes = qint64(1) << 20;
        qint64 maxPathSteps = qint64(1) << 21;
    };
    static UnpackLimits unpackLimits();
    // Tests set smaller limits; UnpackLimits() gives the defaults back.
    static void setUnpackLimits(const UnpackLimits &limits);

private:
    static int runBuiltIn(Tool tool, const QStringList &arguments);
};
