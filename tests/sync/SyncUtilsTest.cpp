/*
 * Tests the helpers a sync refresh uses to describe shared folders, sort files by media type, find
 * folders left out by selective sync, decide when to stop and name conflict copies. The folder
 * tests fill remote, local and cache lists through small factory functions and compare the result
 * as a list, so its order counts too. The conflict name tests use temporary folders, because a
 * name depends on what already lies on disk, and a fixed time, so that the expected stamp can be
 * computed beforehand.
 */
#include "sync/SyncUtils.h"

#include "common/client/ClientConfig.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/FileSystemOS.h"
#include "common/utils/PathUtils.h"
#include "common/utils/StringsUtils.h"
#include "common/client/SyncEngineConfiguration.h"
#include "support/GermanLocale.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <ctime>

#include <unistd.h>

using Corvane::OVFolderItemInfo;

TEST(SyncUtils, FolderShareInfoFromRecord)
{
    OVFolderItemInfo folder;
    folder.setLocalItemPath("/root/Shared");
    folder.setGuid("g7");
    folder.setShareType(OVFolderItemInfo::SHARE);
    folder.setAccess(OVFolderItemInfo::READ_ONLY);
    folder.setShareAllowed(false);
    folder.setLinkAllowed(true);
    // An id of 0 still counts as a link; -1 below is the value for none.
    folder.setLinkId(0);

    const Sync::FolderShareInfo info = Sync::SyncUtils::getFolderShareInfo(folder);
    EXPECT_EQ(info.path, "/root/Shared");
    EXPECT_EQ(info.guid, "g7");
    EXPECT_EQ(info.shareType, OVFolderItemInfo::SHARE);
    EXPECT_EQ(info.access, OVFolderItemInfo::READ_ONLY);
    EXPECT_FALSE(info.shareAllowed);
    EXPECT_TRUE(info.linkAllowed);
    EXPECT_TRUE(info.hasLink);

    folder.setLinkId(-1);
    EXPECT_FALSE(Sync::SyncUtils::getFolderShareInfo(folder).hasLink);
}

// Only the text from the last "." decides, in lower case; a dot in a folder name followed by a
// file name without one yields an "extension" with a "/" that no media list holds.
TEST(SyncUtils, SourceOfAFileByItsExtension)
{
    const std::vector<Corvane::OVSyncSourceInfo> sources = SyncEngineConfiguration::getFileSourceInfo(
        PICT_EXTENSION, VIDEO_EXTENSION, AUDIO_EXTENSION);
    // For "a.b/README" the last dot sits in the folder name, so the extension becomes ".b/readme"
    // and the file falls through to "file". For "archive.tar.gz" only ".gz" is looked up, and for
    // ".jpg" the whole name is the extension.
    const struct {
        const char *name;
        const char *uri;
    } rows[] = {
        {"clip.mov", "video"},     {"CLIP.MOV", "video"},         {"photo.Jpeg", "picture"},
        {"song.wav", "audio"},     {"notes.txt", "file"},         {"README", "file"},
        {"a.b/README", "file"},    {"dir/photo.png", "picture"},  {"archive.tar.gz", "file"},
        {"name.", "file"},         {".jpg", "picture"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(Sync::SyncUtils::getSourceInfoForItem(row.name, sources).getSapiUri(), row.uri) << row.name;

    // With empty media lists the media sources match at once, whatever the name.
    EXPECT_EQ(Sync::SyncUtils::getSourceInfoForItem("notes.txt", SyncEngineConfiguration::getFileSourceInfo({}, {}, {}))
                  .getSapiUri(),
              "picture");
}

TEST(SyncUtils, SourceOfEmptyNameOrNoMatchIsDefault)
{
    LogCapture log;
    const auto sources = SyncEngineConfiguration::getFileSourceInfo(PICT_EXTENSION, VIDEO_EXTENSION, AUDIO_EXTENSION);
    EXPECT_EQ(Sync::SyncUtils::getSourceInfoForItem("", sources), Corvane::OVSyncSourceInfo());
    EXPECT_TRUE(log.contains(el::Level::Error, "getSourceInfoForItem item name is empty; cannot get syncSourceInfo"));

    // The first source is the one for pictures. Offered alone it leaves "notes.txt" without the
    // general "file" source to fall back on, so a default source comes back.
    const std::vector<Corvane::OVSyncSourceInfo> picturesOnly = {sources[0]};
    EXPECT_EQ(Sync::SyncUtils::getSourceInfoForItem("notes.txt", picturesOnly), Corvane::OVSyncSourceInfo());
}

namespace {

using namespace Sync;

// Builds a folder record whose name is the part of the path after the last "/": "/r/New/Deep"
// gives "Deep". Without a slash, rfind returns npos, adding 1 wraps to 0, and the whole path
// becomes the name. A negative share type leaves the record's own default in place.
std::unique_ptr<OVFolderItemInfo> folderRecord(const std::string &guid, const std::string &path, int shareType,
                                               int status = 1)
{
    auto record = std::make_unique<OVFolderItemInfo>();
    record->setGuid(guid);
    record->setLocalItemPath(path);
    record->setName(path.substr(path.rfind('/') + 1));
    if (shareType >= 0)
        record->setShareType(OVFolderItemInfo::FolderShareType(shareType));
    record->setStatus(Corvane::EItemInfoStatus(status));
    return record;
}

std::unique_ptr<CacheSyncItem> cachedFolder(const std::string &guid, const std::string &path, int shareType = 0,
                                            int status = 1, bool magic = false)
{
    auto record = folderRecord(guid, path, shareType, status);
    // Set in these tests only for the folder R at the root path "/r", in the cache as well as in
    // the remote change.
    if (magic)
        record->setFolderType(OVFolderItemInfo::FolderType(1));
    return std::make_unique<CacheSyncItem>(Dir, std::move(record));
}

// A folder change as the remote change builder makes it.
std::unique_ptr<ChangeSyncItem> remoteFolderChange(const std::string &guid, const std::string &path,
                                                   int shareType = 0, ChangeType type = Created, bool magic = false)
{
    auto record = folderRecord(guid, path, shareType);
    if (magic)
        record->setFolderType(OVFolderItemInfo::FolderType(1));
    // The change carries no cache item, so what the cache knows about the folder has to come from
    // the separate cache list.
    auto change = std::make_unique<ChangeSyncItem>(
        Dir, std::make_unique<RemoteSyncItem>(Dir, std::move(record)), std::unique_ptr<CacheSyncItem>());
    change->setChangeDesc({type, Remote});
    return change;
}

// A local folder change of a folder the cache knows.
std::unique_ptr<ChangeSyncItem> localFolderChange(const std::string &guid, const std::string &path, int shareType,
                                                  ChangeType type = Modified)
{
    auto local = std::make_unique<LocalSyncItem>(Dir);
    local->setPath(path);
    local->setName(path.substr(path.rfind('/') + 1));
    // The cache side gets the path with "/old" in front, so a result shows which side it was taken
    // from: "/r/B-local" is the local one, "/old/r/B-local" would be the cached one. The guid is
    // set only on the cache side, so a local change is tied to its folder through it.
    auto change = std::make_unique<ChangeSyncItem>(Dir, std::move(local), cachedFolder(guid, "/old" + path, shareType));
    change->setChangeDesc({type, Local});
    return change;
}

} // namespace

// The server's state of a folder wins over the local change's, which wins over the cache's; a
// deleted change does not count, so the cache then speaks for the folder.
TEST(SyncUtils, SharedFoldersOfARefresh)
{
    // A is in all three lists and takes the server's path. B is in local and cache and takes the
    // local one. C is known to the cache alone. X is deleted remotely, so its cache record is
    // used; Y is deleted locally and has no record in the cache list, so it drops out. P and D are
    // plain folders and are not reported.
    ChangeItemList remote;
    remote.addItem(remoteFolderChange("A", "/r/A-server", OVFolderItemInfo::SHARE));
    remote.addItem(remoteFolderChange("X", "/r/X", OVFolderItemInfo::SHARE, Deleted));
    remote.addItem(remoteFolderChange("P", "/r/P", OVFolderItemInfo::PLAIN));
    ChangeItemList local;
    local.addItem(localFolderChange("A", "/r/A-local", OVFolderItemInfo::LINK));
    local.addItem(localFolderChange("B", "/r/B-local", OVFolderItemInfo::LINK));
    local.addItem(localFolderChange("Y", "/r/Y", OVFolderItemInfo::LINK, Deleted));
    CacheItemList cache;
    cache.addItem(cachedFolder("A", "/r/A-cache", OVFolderItemInfo::SHARE));
    cache.addItem(cachedFolder("B", "/r/B-cache", OVFolderItemInfo::SHARE));
    cache.addItem(cachedFolder("C", "/r/C-cache", OVFolderItemInfo::SHARE));
    cache.addItem(cachedFolder("D", "/r/D-cache", OVFolderItemInfo::PLAIN));
    cache.addItem(cachedFolder("X", "/r/X", OVFolderItemInfo::SHARE));

    // Each entry is flattened to guid, path and share type, where 1 is SHARE and 2 is LINK.
    // Comparing whole lists also proves that A and B are reported once, although several lists
    // hold them.
    std::vector<std::string> found;
    for (const FolderShareInfo &info : SyncUtils::getSharedFoldersInfo(local, remote, cache))
        found.push_back(info.guid + " " + info.path + " " + std::to_string(int(info.shareType)));
    EXPECT_EQ(found, (std::vector<std::string>{"A /r/A-server 1", "B /r/B-local 2", "C /r/C-cache 1",
                                               "X /r/X 1"}));
}

TEST(SyncUtils, FoldersLeftOutBySelectiveSync)
{
    CacheItemList cache;
    cache.addItem(cachedFolder("R", "/r", 0, 1, true));
    cache.addItem(cachedFolder("O", "/r/Old"));
    // Status 13 is what makes F count as disabled in the cache; the other records keep the default
    // of 1.
    cache.addItem(cachedFolder("F", "/r/Off", 0, 13));
    ChangeItemList changes;
    changes.addItem(remoteFolderChange("R", "/r", 0, Modified, true));
    changes.addItem(remoteFolderChange("N", "/r/New"));
    changes.addItem(remoteFolderChange("ND", "/r/New/Deep"));
    changes.addItem(remoteFolderChange("O", "/r/Old", 0, Modified));
    changes.addItem(remoteFolderChange("S", "/r/Sel"));
    changes.addItem(remoteFolderChange("SS", "/r/Sel/Sub"));
    changes.addItem(remoteFolderChange("C", "/r/Off/Child"));
    changes.addItem(remoteFolderChange("CG", "/r/Off/Child/Grand"));

    LogCapture log;
    // Selecting a folder does not select what lies below it: "/r/Sel" is listed, yet its new
    // subfolder SS is still left out. The reverse holds as well: "/r/New/Deep" is listed, but ND
    // goes because its parent N is disabled.
    const std::vector<std::string> selected{"/r/Sel", "/r/New/Deep", "/r/Off/Child", "/r/Off/Child/Grand"};
    // The result comes in groups: N and SS are new and not selected, F is disabled in the cache,
    // and ND, C and CG lie below a disabled folder although they are selected. R stays because it
    // is the root. O is not selected either but stays; it is already in the cache and its change
    // is Modified, not Created.
    EXPECT_EQ(SyncUtils::getSelectiveSyncFoldersGuid(changes, cache, selected),
              (std::vector<std::string>{"N", "SS", "F", "ND", "C", "CG"}));
    EXPECT_TRUE(log.contains(el::Level::Warning, "Root folder can't be removed via selective sync"));
    EXPECT_TRUE(log.contains(el::Level::Info, "Folder disabled because not present in selected folders list: N, "));
    EXPECT_TRUE(log.contains(el::Level::Info, "Folder disabled in cache: F, "));
    EXPECT_TRUE(log.contains(el::Level::Info, "Folder disabled because one of its parent is disabled: CG, "));

    // Without a selection new folders stay; what lies below a disabled folder does not.
    EXPECT_EQ(SyncUtils::getSelectiveSyncFoldersGuid(changes, cache, {}),
              (std::vector<std::string>{"F", "C", "CG"}));
    // Here the cache holds nothing but the enabled root. F is no longer known as disabled, so C
    // and CG have no disabled parent and nothing is left out.
    CacheItemList enabled;
    enabled.addItem(cachedFolder("R", "/r", 0, 1, true));
    EXPECT_EQ(SyncUtils::getSelectiveSyncFoldersGuid(changes, enabled, {}), std::vector<std::string>());
}

TEST(SyncUtils, StatusesThatEndTheRefresh)
{
    // The last column is the status after the call, which may rewrite it. When the abort flag is
    // set, a status that would not end the refresh by itself, such as Success or
    // ServerInternalError, becomes OperationCanceled. NetworkError ends it anyway and is kept, so
    // the real cause is not lost.
    const struct {
        Corvane::OVRequestStatus status;
        bool abort;
        bool ends;
        Corvane::OVRequestStatus after;
    } rows[] = {
        {Corvane::Success, false, false, Corvane::Success},
        {Corvane::ServerInternalError, false, false, Corvane::ServerInternalError},
        {Corvane::AccessDenied, false, true, Corvane::AccessDenied},
        {Corvane::NetworkError, true, true, Corvane::NetworkError},
        {Corvane::ServiceUnavailable, false, true, Corvane::ServiceUnavailable},
        {Corvane::OperationCanceled, false, true, Corvane::OperationCanceled},
        {Corvane::Success, true, true, Corvane::OperationCanceled},
        {Corvane::ServerInternalError, true, true, Corvane::OperationCanceled},
    };
    for (const auto &row : rows) {
        // The call takes the status by reference and may change it, so each row works on a copy.
        Corvane::OVRequestStatus status = row.status;
        EXPECT_EQ(SyncUtils::isEndSyncError(status, row.abort), row.ends) << row.status << " " << row.abort;
        EXPECT_EQ(status, row.after) << row.status << " " << row.abort;
    }

    LogCapture log;
    Corvane::OVRequestStatus status = Corvane::NetworkError;
    SyncUtils::isEndSyncError(status, false);
    EXPECT_TRUE(log.contains(el::Level::Info, "End sync because of status: NetworkError"));
    status = Corvane::Success;
    SyncUtils::isEndSyncError(status, true);
    EXPECT_TRUE(log.contains(el::Level::Info, "interrupting propagation loop on user cancellation request"));
}

TEST(SyncUtils, EndOfRefreshFollowsTheConfigurationsAbortFlag)
{
    std::unique_ptr<ClientConfig> config(ClientConfig::getInstance("Corvane Test/SyncUtils", "sapi"));
    ASSERT_TRUE(config);
    Corvane::OVRequestStatus status = Corvane::Success;
    EXPECT_FALSE(SyncUtils::isEndSyncError(status, *config));
    // The flag is read at each call: the same configuration object gives false before this line
    // and true after it.
    config->setToAbort();
    EXPECT_TRUE(SyncUtils::isEndSyncError(status, *config));
    EXPECT_EQ(status, Corvane::OperationCanceled);
}

// The time stamp goes between stem and extension; while a name is taken the stamp gets a number,
// counted from the stamp itself rather than from the last try.
TEST(SyncUtils, ConflictCopyNames)
{
    QTemporaryDir dir;
    const std::string folder = TestFiles::path(dir);
    const int64_t time = 1796873176;
    const std::string stamp = PathUtils::generateConflictTimePrefix(time);
    // The stamp starts with "-" and has 24 characters, as in "-Thu-10-12-2026-03-26-16". The byte
    // counts in the test on name lengths build on this size.
    ASSERT_EQ(stamp.size(), 24u);

    // The split is at the last dot, so "archive.tar.gz" keeps only ".gz" behind the stamp. A dot
    // at the very start opens no extension, so ".profile" is stamped at its end, while "name." has
    // the extension ".".
    const struct {
        const char *name;
        std::string copy;
    } rows[] = {
        {"report.pdf", "report" + stamp + ".pdf"},
        {"archive.tar.gz", "archive.tar" + stamp + ".gz"},
        {"README", "README" + stamp},
        {".profile", ".profile" + stamp},
        {"name.", "name" + stamp + "."},
    };
    for (const auto &row : rows)
        EXPECT_EQ(SyncUtils::generateNameForConflictItem(row.name, folder + "/" + row.name, time),
                  folder + "/" + row.copy)
            << row.name;

    LogCapture log;
    // With the plain stamped name taken, the number goes behind the stamp and before the
    // extension.
    TestFiles::write(folder + "/report" + stamp + ".pdf", "x");
    EXPECT_EQ(SyncUtils::generateNameForConflictItem("report.pdf", folder + "/report.pdf", time),
              folder + "/report" + stamp + "_1.pdf");
    EXPECT_TRUE(log.contains(el::Level::Info, "Prefix '" + stamp + "' is already used, try another one"));
    // A folder and a dangling link are in the way as well.
    ASSERT_EQ(::mkdir((folder + "/report" + stamp + "_1.pdf").c_str(), 0700), 0);
    // The link's target does not exist, so a check that follows links would call this name free.
    // With the stamped name, "_1" and "_2" all taken, the next one is "_3", not a chain such as
    // "_1_2_3".
    ASSERT_EQ(::symlink("/nonexistent/target", (folder + "/report" + stamp + "_2.pdf").c_str()), 0);
    EXPECT_EQ(SyncUtils::generateNameForConflictItem("report.pdf", folder + "/report.pdf", time),
              folder + "/report" + stamp + "_3.pdf");

    // A name from the server that is no path component gives no name at all.
    for (const std::string &name : {std::string(""), std::string(".."), std::string("../x.pdf"),
                                    std::string("a\0b.pdf", 7)})
        EXPECT_EQ(SyncUtils::generateNameForConflictItem(name, folder + "/x.pdf", time), "") << name;
}

namespace {

// Repeats a whole character that may take several bytes, which the fill constructor of std::string
// cannot do. The count is in characters: 120 of a 2-byte character make 240 bytes.
std::string repeated(const std::string &character, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += character;
    return text;
}

} // namespace

// A conflict name always fits: the stem is shortened at a character boundary, the extension and
// the stamp stay, and the copy can be made on disk beside the original.
TEST(SyncUtils, ConflictNamesFitTheFileSystem)
{
    QTemporaryDir dir;
    const std::string folder = TestFiles::path(dir);
    const int64_t time = 1796873176;
    const std::string stamp = PathUtils::generateConflictTimePrefix(time);
    const std::size_t longest = Corvane::FileSystemOS::longestName(folder);
    // Stops the test on a file system with another limit, since the table would then give wrong
    // lengths.
    ASSERT_EQ(longest, 255u) << "the rows below are counted for names of at most 255 bytes";

    // Of 255 bytes the stamp takes 24 and ".txt" takes 4, which leaves 227 for the stem. That is
    // 113 characters of 2 bytes (226), 75 of 3 bytes (225) or 56 of 4 bytes (224), as no character
    // may be cut in half. Without an extension 231 bytes are left. An empty last column marks the
    // row whose extension of 254 bytes cannot be kept beside the stamp.
    const struct {
        const char *what;
        std::string stem;
        std::string extension;
        // The stem that stays.
        std::string kept;
    } rows[] = {
        {"short name", "notes", ".txt", "notes"},
        {"ASCII at 255", std::string(251, 'a'), ".txt", std::string(227, 'a')},
        {"2-byte script", repeated("\xc3\xa9", 120), ".txt", repeated("\xc3\xa9", 113)},
        {"3-byte script, 244 bytes", repeated("\xe6\x97\xa5", 80), ".txt", repeated("\xe6\x97\xa5", 75)},
        {"4-byte script", repeated("\xf0\x9f\x98\x80", 62), ".txt", repeated("\xf0\x9f\x98\x80", 56)},
        {"no extension", std::string(255, 'n'), "", std::string(231, 'n')},
        {"leading dot only", "." + std::string(254, 'p'), "", "." + std::string(230, 'p')},
        {"extension too long to keep", "x", "." + std::string(253, 'e'), ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const std::string name = row.stem + row.extension;
        ASSERT_LE(name.size(), 255u);
        TestFiles::write(folder + "/" + name, "original");
        const std::string copy = SyncUtils::generateNameForConflictItem(name, folder + "/" + name, time);
        ASSERT_FALSE(copy.empty());
        const std::string copyName = copy.substr(folder.size() + 1);
        EXPECT_LE(copyName.size(), longest);
        EXPECT_TRUE(Corvane::StringsUtils::isValidUtf8(copyName)) << copyName;
        // The extension is given up here, so the copy is the first 231 bytes of the full name
        // followed by the stamp.
        if (row.kept.empty()) {
            // The whole name is the stem then: shortened, stamped at its end.
            EXPECT_EQ(copyName.size(), longest);
            EXPECT_EQ(copyName.substr(copyName.size() - stamp.size()), stamp);
            EXPECT_EQ(copyName.substr(0, copyName.size() - stamp.size()), name.substr(0, longest - stamp.size()));
        } else {
            EXPECT_EQ(copyName, row.kept + stamp + row.extension);
        }
        // Writing the copy proves that the file system accepts the name, and reading both files
        // back proves that it is not the path of the original.
        TestFiles::write(copy, "copy");
        EXPECT_EQ(TestFiles::read(folder + "/" + name), "original");
        EXPECT_EQ(TestFiles::read(copy), "copy");
    }

    // The numbered names fit too, each one shorter by what its number adds.
    const std::string name = std::string(251, 'b') + ".txt";
    // Takes the name that would be chosen first. The "_1" needs two more bytes, so the stem
    // shrinks from 227 to 225: 225 + 24 + 2 + 4 = 255.
    TestFiles::write(folder + "/" + std::string(227, 'b') + stamp + ".txt", "taken");
    EXPECT_EQ(SyncUtils::generateNameForConflictItem(name, folder + "/" + name, time),
              folder + "/" + std::string(225, 'b') + stamp + "_1.txt");

    // The whole path stays within the system's limit: deep down, the name gets what is left.
    const std::size_t longestPath = Corvane::FileSystemOS::longestPath();
    // The folder path is 59 bytes short of the limit, and the separating slash leaves 58 for the
    // name. Less 24 for the stamp and 4 for ".txt", 30 of the 40 letters stay.
    const std::string deep = "/" + std::string(longestPath - 60, 'd');
    const std::string deepCopy =
        SyncUtils::generateNameForConflictItem(std::string(40, 'c') + ".txt", deep + "/" + std::string(40, 'c') + ".txt", time);
    EXPECT_EQ(deepCopy, deep + "/" + std::string(longestPath - deep.size() - 1 - stamp.size() - 4, 'c') + stamp + ".txt");
    EXPECT_EQ(deepCopy.size(), longestPath);
    // Where not even one character and the stamp fit, no name is made.
    const std::string deeper = "/" + std::string(longestPath - 20, 'd');
    LogCapture log;
    // Only 18 bytes are left for the name here, fewer than the 24 of the stamp alone. The caller
    // has to expect an empty string.
    EXPECT_EQ(SyncUtils::generateNameForConflictItem("c.txt", deeper + "/c.txt", time), "");
    EXPECT_TRUE(log.contains(el::Level::Error, "no conflict name of"));
}

TEST(SyncUtils, ConflictCopyOfAChangeAndDestinationOfADownload)
{
    QTemporaryDir dir;
    const std::string folder = TestFiles::path(dir);
    // The two times differ so that the stamp in a name shows whether it was taken from the local
    // item or from the server's record.
    const int64_t localTime = 1796873176;
    const int64_t remoteTime = 1700000000;

    auto local = std::make_unique<LocalSyncItem>(File);
    local->setPath(folder + "/a.txt");
    local->setName("a.txt");
    local->setModificationTime(localTime);
    const ChangeSyncItem localChange(File, std::move(local), nullptr);
    EXPECT_EQ(SyncUtils::generateNameForConflictItem(localChange),
              folder + "/a" + PathUtils::generateConflictTimePrefix(localTime) + ".txt");

    auto record = std::make_unique<Corvane::OVSyncItemInfo>();
    record->setGuid("42");
    record->setName("a.txt");
    record->setLocalItemPath(folder + "/a.txt");
    record->setModificationDateSecs(remoteTime);
    const ChangeSyncItem download(File, std::make_unique<RemoteSyncItem>(File, std::move(record)), nullptr);
    LogCapture log;
    // This overload works from the local item, which a download does not have. The destination
    // check below takes name, path and time from the remote side instead.
    EXPECT_EQ(SyncUtils::generateNameForConflictItem(download), "");
    EXPECT_TRUE(log.contains(el::Level::Error,
                             "generateNameForConflictItemCannot generate item name because local item is null"));

    // A free path is the destination; a taken one gives a conflict name of the server's time.
    EXPECT_EQ(SyncUtils::checkAndGetItemDestinationPath(download), folder + "/a.txt");
    // Once the path is taken, the same call on the same change gives another answer. It only picks
    // a path and writes nothing, so the file keeps its content.
    TestFiles::write(folder + "/a.txt", "mine");
    EXPECT_EQ(SyncUtils::checkAndGetItemDestinationPath(download),
              folder + "/a" + PathUtils::generateConflictTimePrefix(remoteTime) + ".txt");
    EXPECT_TRUE(log.contains(el::Level::Warning, "Path clash during download GUID: 42 path: "));
    EXPECT_EQ(TestFiles::read(folder + "/a.txt"), "mine");
}

// A conflict copy is named the same whatever language the user's session speaks.
TEST(SyncUtils, ConflictCopyNameIgnoresTheUserLocale)
{
    const std::string german = germanLocaleName();
    if (german.empty())
        GTEST_SKIP() << "no German locale on this machine";
    // The stamp is in local time, so the zone is fixed to UTC; the time 1796873176 is then
    // 03:26:16 on 10 December 2026, a Thursday.
    setenv("TZ", "UTC0", 1);
    tzset();
    ASSERT_NE(setlocale(LC_ALL, german.c_str()), nullptr);
    QTemporaryDir dir;
    const std::string folder = TestFiles::path(dir);
    const std::string copy = SyncUtils::generateNameForConflictItem("a.txt", folder + "/a.txt", 1796873176);
    // The locale belongs to the whole process, so it is put back before anything else runs. The
    // expected "Thu" is the English day name, although German was active while the name was made.
    setlocale(LC_ALL, "C");
    EXPECT_EQ(copy, folder + "/a-Thu-10-12-2026-03-26-16.txt");
}
