#pragma once

#include "common/orvium/RequestManagerFixture.h"
#include "common/utils/FileSystem.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>

#include <sys/stat.h>
#include <utime.h>

#include <cstdint>
#include <string>

// One account logged in on the test server and an empty root folder in a temporary folder.
class AccountRootFixture : public RequestManagerFixture
{
protected:
    void SetUp() override
    {
        RequestManagerFixture::SetUp();
        if (HasFatalFailure())
            return;
        logIn();
        ASSERT_TRUE(m_dir.isValid());
        root = TestFiles::path(m_dir) + "/Cloud";
        ASSERT_TRUE(Corvane::FileSystem::createFolder(root));
    }

    std::string at(const std::string &relative) const { return root + "/" + relative; }
    // A path beside the root folder, where nothing may ever be changed.
    std::string outside(const std::string &relative) const { return TestFiles::path(m_dir) + "/" + relative; }

    static void writeFile(const std::string &path, const std::string &content, int64_t modificationTime = 1700000000)
    {
        Corvane::FileSystem::createFolder(Corvane::FileSystem::dirName(path));
        TestFiles::write(path, content);
        struct utimbuf times{time_t(modificationTime), time_t(modificationTime)};
        ASSERT_EQ(utime(path.c_str(), &times), 0);
    }

    std::string root;

private:
    QTemporaryDir m_dir;
};
