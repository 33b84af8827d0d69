#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

// Small helpers for tests that work on real files.
namespace TestFiles {

inline void write(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << path;
}

// Writes the file, making its folder first; false when any of it fails.
inline bool writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return true;
}

inline std::string read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string &path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

inline std::string path(const QTemporaryDir &dir)
{
    return dir.path().toStdString();
}

// A temporary folder in /tmp and one in /dev/shm; the cross-device tests need them on two
// different file systems, which is checked at run time.
struct TwoDevices
{
    std::unique_ptr<QTemporaryDir> first = std::make_unique<QTemporaryDir>("/tmp/synctest-dev1-XXXXXX");
    std::unique_ptr<QTemporaryDir> second = std::make_unique<QTemporaryDir>("/dev/shm/synctest-dev2-XXXXXX");

    bool distinct() const
    {
        struct stat a, b;
        return first->isValid() && second->isValid() && ::stat(first->path().toUtf8().constData(), &a) == 0
            && ::stat(second->path().toUtf8().constData(), &b) == 0 && a.st_dev != b.st_dev;
    }
    std::string firstPath() const { return first->path().toStdString(); }
    std::string secondPath() const { return second->path().toStdString(); }
};

} // namespace TestFiles

#define SKIP_UNLESS_TWO_DEVICES(devices)                                                                      \
    if (!(devices).distinct())                                                                                \
    GTEST_SKIP() << "/tmp and /dev/shm are not two file systems here"
