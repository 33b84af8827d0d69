/*
 * Checks the masking of paths, tokens and other text, by direct calls and through lines written to
 * a log file. setAnonimize() is a switch for the whole process that filePath(), filePathes() and
 * anonimize() obey and token() ignores. Since it outlives a test, each test sets it before relying
 * on it.
 */
#include "common/utils/Obfuscator.h"

#include "common/utils/CorLogging.h"

#include <gtest/gtest.h>
#include <easylogging++.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

// First ten hex digits of the MD5 of each name, worked out independently of the code under test.
const std::string Users = "f9aae5fda8";
const std::string user = "ee11cbb190";
const std::string Documents = "f28128b38e";
const std::string report = "e98d2f001d";
const std::string a = "0cc175b9c0";
const std::string b = "92eb5ffee6";
const std::string x = "9dd4e46126";

// One input and its expected output. The token test uses it too, with the token in path.
struct PathCase {
    std::string path;
    std::string expected;
};

} // namespace

TEST(Obfuscator, FilePathHashesEachComponentAndKeepsTheExtension)
{
    Obfuscator::setAnonimize(true);
    // Components are hashed one by one, so x gives the same digits at both ends of "/x/a/x". Only
    // the text after the last dot stays readable, as ".gz" in "archive.tar.gz". The leading slash
    // is dropped, but a path made of slashes alone comes back unchanged.
    const std::vector<PathCase> cases = {
        {"", ""},
        {"/", "/"},
        {"///", "///"},
        {"/Users/user/Documents/report.pdf", Users + "/" + user + "/" + Documents + "/" + report + ".pdf"},
        {"/Users/user/.profile", Users + "/" + user + ".profile"},
        {"report.final.pdf", "9769c0f3ba.pdf"},
        {"README", "c47c7c7383"},
        {"archive.tar.gz", "4947e7adae.gz"},
        {"name.", "b068931cc4"},
        {"/a//b/", a + "/" + b},
        {"/a/b", a + "/" + b},
        {"/x/a/x", x + "/" + a + "/" + x},
        {"/Fotos/\xc3\xa9t\xc3\xa9.JPG", "610062c4f6/deaf6a1e96.JPG"},
        // Not UTF-8: the bad byte is hashed as the replacement character.
        {"/bad/\xff.txt", "bae60998ff/9b75904032.txt"},
    };
    for (const PathCase &c : cases) {
        EXPECT_EQ(Obfuscator::filePath(c.path), c.expected) << c.path;
        // The mask must be repeatable, or two log lines about one file could not be matched.
        EXPECT_EQ(Obfuscator::filePath(c.path), Obfuscator::filePath(c.path)) << c.path;
    }

    std::vector<std::string> paths;
    std::vector<std::string> expected;
    for (const PathCase &c : cases) {
        paths.push_back(c.path);
        expected.push_back(c.expected);
    }
    EXPECT_EQ(Obfuscator::filePathes(paths), expected);

    // Free text gives 15 digits, not the ten of a path component.
    EXPECT_EQ(Obfuscator::anonimize("a secret"), "8b32185212f8625");
}

TEST(Obfuscator, TokenMasksEvenBytes)
{
    // Bytes at even positions, counted from zero, become X and the others stay, so the length is
    // kept.
    const std::vector<PathCase> cases = {
        {"", ""},
        {"a", "X"},
        {"ab", "Xb"},
        {"abcdef", "XbXdXf"},
        {"eyJhbGciOi", "XyXhXGXiXi"},
    };
    // Both settings must give the same mask: turning anonymising off does not reveal a token.
    for (bool anonymise : {true, false}) {
        Obfuscator::setAnonimize(anonymise);
        for (const PathCase &c : cases)
            EXPECT_EQ(Obfuscator::token(c.path), c.expected) << c.path << " switch " << anonymise;
    }
}

TEST(Obfuscator, LogLineCarriesMaskedPathAndTokenUnlessDebugMode)
{
    QTemporaryDir tmp;
    const QString logFile = tmp.path() + "/logs/synclog.txt";
    // The logs folder does not exist yet and must be created on the way, or the file could not be
    // opened below.
    CorLogging::init(logFile.toStdString());
    const std::string path = "/Users/user/Documents/report.pdf";
    const std::string secret = "abcdef";

    for (bool anonymise : {true, false}) {
        Obfuscator::setAnonimize(anonymise);
        LOG(INFO) << "upload" << ": file " << Obfuscator::filePath(path) << " token " << Obfuscator::token(secret);
    }
    // Lines may still sit in the logger's buffer, so they are flushed before the file is read.
    el::Loggers::flushAll();

    QFile file(logFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_FALSE(content.contains(secret.c_str()));
    const QList<QByteArray> lines = content.trimmed().split('\n');
    // The lines follow the loop: masked first, then clear. Only their ends are compared, which
    // leaves open what precedes the level.
    ASSERT_EQ(lines.size(), 2);
    const std::string masked = Users + "/" + user + "/" + Documents + "/" + report + ".pdf";
    EXPECT_TRUE(lines[0].endsWith(("[INFO] upload: file " + masked + " token XbXdXf").c_str())) << lines[0].constData();
    EXPECT_TRUE(lines[1].endsWith(("[INFO] upload: file " + path + " token XbXdXf").c_str())) << lines[1].constData();
}

TEST(Obfuscator, DebugModeLeavesPathsClear)
{
    Obfuscator::setAnonimize(false);
    const std::vector<std::string> paths = {"/Users/user/Documents/report.pdf", "/bad/\xff.txt", "/a//b/", ""};
    for (const std::string &path : paths)
        EXPECT_EQ(Obfuscator::filePath(path), path);
    EXPECT_EQ(Obfuscator::filePathes(paths), paths);
    EXPECT_EQ(Obfuscator::anonimize("a secret"), "a secret");

    // The switch must also work in the other direction within one process.
    Obfuscator::setAnonimize(true);
    EXPECT_EQ(Obfuscator::filePath("/a/b"), a + "/" + b);
}
