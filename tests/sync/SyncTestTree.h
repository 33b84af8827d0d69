/*
 * Gives tests a throwaway folder tree on disk and scanners with one fixed set of filters. The
 * tree's helpers turn relative names into real paths below the root and act on the file system at
 * once. The scanner with an unreadable folder takes the same filters and differs only in how it
 * lists that one folder.
 */
#pragma once

#include "sync/LocalScanner.h"
#include "sync/filters/ExcludedFilter.h"
#include "sync/filters/FileSizeFilter.h"
#include "sync/filters/FileTypeFilter.h"
#include "sync/filters/HiddenItemsFilter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A temporary local root folder for scanner and change-builder tests, and a scanner set up with
// the filters the engine uses.
class SyncTestTree
{
public:
    SyncTestTree()
        : m_root(QDir(m_dir.path()).filePath("root").toStdString())
    {
        QDir().mkpath(QString::fromStdString(m_root));
    }

    const std::string &root() const { return m_root; }
    // The two parts are simply joined, so a relative path has to start with "/": "/a.txt" gives
    // root + "/a.txt".
    std::string path(const std::string &relative) const { return m_root + relative; }

    void write(const std::string &relative, const std::string &content) const
    {
        writeAbsolute(path(relative), content);
    }
    // Makes missing parent folders first and replaces any old content. A failed assertion leaves
    // only this helper; the calling test runs on with the failure recorded.
    void writeAbsolute(const std::string &absolute, const std::string &content) const
    {
        const QString file = QString::fromStdString(absolute);
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << absolute;
        ASSERT_EQ(out.write(content.data(), qint64(content.size())), qint64(content.size()));
    }
    void mkdir(const std::string &relative) const { ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path(relative)))); }
    void rename(const std::string &from, const std::string &to) const
    {
        // The system call replaces an existing target file, which QFile::rename would refuse to
        // do.
        ASSERT_EQ(::rename(path(from).c_str(), path(to).c_str()), 0) << from << " -> " << to;
    }
    void remove(const std::string &relative) const
    {
        QFileInfo info(QString::fromStdString(path(relative)));
        // isDir() follows links, so without the second condition a link to a folder would be
        // treated as the folder itself instead of being removed as a link.
        if (info.isDir() && !info.isSymLink())
            ASSERT_TRUE(QDir(info.filePath()).removeRecursively());
        else
            ASSERT_TRUE(QFile::remove(info.filePath())) << relative;
    }
    void symlink(const std::string &target, const std::string &relative) const
    {
        // The target is stored as given, not resolved below the root, so it may point outside or
        // to nothing.
        ASSERT_EQ(::symlink(target.c_str(), path(relative).c_str()), 0) << relative;
    }
    // A path outside the root folder, in the same temporary folder.
    std::string outside(const std::string &name) const { return QDir(m_dir.path()).filePath(QString::fromStdString(name)).toStdString(); }

    // The engine's filters: excluded folder and file names, 1 byte to 4 GiB, excluded types,
    // hidden items.
    static std::unique_ptr<Sync::LocalScanner> engineScanner()
    {
        auto scanner = std::make_unique<Sync::LocalScanner>();
        configureForEngine(*scanner);
        return scanner;
    }
    static void configureForEngine(Sync::LocalScanner &scanner)
    {
        std::vector<std::unique_ptr<Sync::Filter>> filters;
        // The pattern asks for a dot and at least one more character, so ".git" is left out.
        filters.push_back(std::make_unique<Sync::ExcludedFilter>(Sync::Dir, std::vector<std::string>{"^\\..+"}));
        filters.push_back(std::make_unique<Sync::ExcludedFilter>(
            Sync::File, std::vector<std::string>{".DS_Store", "Icon\r", "^\\..+", ".syncmetadata"}));
        filters.push_back(std::make_unique<Sync::FileSizeFilter>(1, 4294967296));
        filters.push_back(std::make_unique<Sync::FileTypeFilter>(
            std::vector<std::string>{".tmp", ".lnk", ".partial", ".part", ".crdownload"}));
        scanner.setFilters(std::move(filters));
        std::vector<std::unique_ptr<Sync::LocalItemFilter>> localFilters;
        localFilters.push_back(std::make_unique<Sync::HiddenItemsFilter>());
        scanner.setLocalItemFilters(std::move(localFilters));
    }

private:
    // Must stay declared before m_root: members are initialised in this order, and m_root is built
    // from this folder's path.
    QTemporaryDir m_dir;
    std::string m_root;
};

// Lists folders as the engine's scanner does, except one that it cannot read (EACCES).
class ScannerWithUnreadableFolder : public Sync::LocalScanner
{
public:
    explicit ScannerWithUnreadableFolder(std::string unreadable)
        : m_unreadable(std::move(unreadable))
    {
        SyncTestTree::configureForEngine(*this);
    }

protected:
    bool listDirectory(const std::string &path, std::vector<Corvane::PathEntry> &entries,
                       std::vector<std::string> &unreadable, int &error) const override
    {
        // The whole string is compared, so the folder has to be spelled exactly as the scanner
        // passes it.
        if (path == m_unreadable) {
            error = EACCES;
            return false;
        }
        return Sync::LocalScanner::listDirectory(path, entries, unreadable, error);
    }

private:
    std::string m_unreadable;
};
