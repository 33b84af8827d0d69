/*
 * Drives the update check from the request to the announced package, against a test server that
 * offers a version, a package and a signature. The fixture records each announcement and knows the
 * spool folder; a test sets an offer or a server fault, runs a check until the controller is idle,
 * and then looks at announcements, files, server requests and log lines. Refused packages must
 * leave no file behind, and a failed or stopped check must not block the next one. The parser of
 * the server's answer and the reading of the announced size are tested on their own at the end.
 */
#include "components/updateCheckController/UpdateCheckController.h"
#include "components/updateCheckController/UpdateCheckResponseParser.h"
#include "components/updateCheckController/UpdatePackageSpoolManager.h"
#include "support/LogCapture.h"
#include "support/TestBrand.h"
#include "support/TestServerFixture.h"
#include "support/WaitFor.h"
#include "qt/http/QNetworkHttpRequestManager.h"
#include "tools/testserver/UpdateOffer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QVersionNumber>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <functional>

#include <memory>
#include <optional>

namespace {

// A package body that is easy to recognise and long enough to arrive in several reads.
std::string packageBytes(size_t size)
{
    // Steps of 7 through 26 letters give a, h, o, v, c and so on, and repeat only after 26 bytes.
    // Neighbouring bytes differ, so a lost or doubled byte changes the content and not just the
    // length.
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7) % 26);
    return bytes;
}

// Every file and folder below the folder, but the log files, which every test writes, and the
// spool folder.
QSet<QString> entriesBelow(const QString &folder, const QString &spool)
{
    QSet<QString> entries;
    // Hidden entries and folders count too, so a stray empty folder is noticed when two of these
    // sets are compared.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains("/logs/") && !path.startsWith(spool))
            entries << path;
    }
    return entries;
}

// Only files count: an empty version folder in the spool is no leftover, and a spool that does not
// exist gives an empty list.
QStringList filesIn(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

class UpdateCheckControllerTest : public TestServerFixture
{
protected:
    UpdateCheckControllerTest()
        : TestServerFixture("secret")
    {
    }

    void SetUp() override
    {
        TestServerFixture::SetUp();
        m_brand = testBrand();
        ASSERT_NE(m_brand, nullptr);
        // The tests offer 9.9.9 as the newer version, which holds only while the brand's own
        // version is below it.
        ASSERT_TRUE(QVersionNumber::fromString(m_brand->getVersion()) < QVersionNumber(9, 9, 9));
        spoolFolder = QString::fromStdString(config->getCacheFolder()) + "/updates_spool";
    }

    // An empty sizeText announces the package's real size, and -1 sends the body whole. Tests
    // change one of them to make the offer disagree with what is sent.
    void offer(const std::string &version, const std::string &package, const std::string &sizeText = {},
               long long truncateAfter = -1, const std::string &fileName = "TestApp-9.9.9.zip")
    {
        server.state().updateOffer().set({version, fileName, package, sizeText, truncateAfter});
    }

    // The announcements go to the fixture's list, which outlives the controller. They add up over
    // several checks, so tests clear the list in between.
    std::unique_ptr<UpdateCheckController> makeController()
    {
        auto controller = std::make_unique<UpdateCheckController>(*config, m_brand);
        QObject::connect(controller.get(), &UpdateCheckController::updatePackageAvailable,
                         [this](const UpdatePackageInfo &info) { announced.push_back(info); });
        return controller;
    }

    // Runs one check and waits until the controller is idle again.
    void runCheck(UpdateCheckController &controller)
    {
        controller.performCheck();
        // Holds right after the call because the answer can only be handled once waitFor runs the
        // event loop.
        ASSERT_EQ(controller.state(), UpdateCheckController::CheckRunning);
        ASSERT_TRUE(waitFor([&] { return controller.state() == UpdateCheckController::Idle; }, 20000));
    }

    // Counts over all requests the server has seen so far, so callers compare with an earlier
    // count or expect a running total.
    int packageDownloads()
    {
        int count = 0;
        for (const auto &entry : requests())
            if (entry.path.rfind("/updates/", 0) == 0)
                ++count;
        return count;
    }

    BrandingInterface *m_brand = nullptr;
    QString spoolFolder;
    std::vector<UpdatePackageInfo> announced;
};

TEST_F(UpdateCheckControllerTest, NewerVersionIsDownloadedIntoTheSpoolAndAnnounced)
{
    // Kept in a variable because the file in the spool is later compared with it byte for byte.
    const std::string package = packageBytes(200000);
    offer("9.9.9", package);
    auto controller = makeController();
    runCheck(*controller);

    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].version, "9.9.9");
    EXPECT_EQ(QString::fromStdString(announced[0].packagePath), spoolFolder + "/9.9.9/TestApp-9.9.9.zip");
    QFile file(QString::fromStdString(announced[0].packagePath));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), package);

    // The request carried the client type and no session.
    bool asked = false;
    for (const auto &entry : requests()) {
        if (entry.path == "/sapi/profile/client") {
            asked = true;
            EXPECT_EQ(entry.query, "action=get-update-info&component=macos");
            EXPECT_FALSE(hasHeader(entry, "Cookie"));
        }
    }
    EXPECT_TRUE(asked);

    // The next check finds the complete package and announces it without downloading again.
    announced.clear();
    runCheck(*controller);
    ASSERT_EQ(announced.size(), 1u);
    // Still the one download of the first check: the package on disk was accepted as it was.
    EXPECT_EQ(packageDownloads(), 1);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(announced[0].packagePath) + ".sig"))
        << "the installer finds the signature beside the package";

    // A package of the right size that is not the signed one is fetched again.
    file.close();
    // ReadWrite does not truncate, so the file keeps its 200000 bytes and only byte 1000 changes,
    // from g to X. The size still fits, and only the signature can tell that the package is not
    // the right one.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(1000);
    file.write("X");
    file.close();
    announced.clear();
    runCheck(*controller);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(packageDownloads(), 2);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), package);
}

// Code from the network: a package is kept only when it came over https (or from loopback) and
// the brand's key verifies its signature.
TEST_F(UpdateCheckControllerTest, PackageTheBrandDidNotSignOrFromPlainHttpIsRefusedAndNothingIsLeft)
{
    struct Case
    {
        const char *name;
        std::string served;
        // Three states: unset lets the server sign, an empty string sends no signature, and any
        // other text is sent as it stands.
        std::optional<std::string> signature; // unset: the server signs what it serves
        std::string portalUrl;
        bool downloaded;
        const char *logged;
    };
    const std::string package = packageBytes(100000);
    std::string changed = package;
    // Flips the lowest bit of one byte, here o to n. The length stays the same, so the size check
    // cannot catch it.
    changed[50000] = char(changed[50000] ^ 0x01);
    // What can be judged from the answer alone, a missing signature or a wrong address, is refused
    // before any download. A bad signature is found only once the package is there. The ftp row
    // shows that a loopback host does not excuse another scheme.
    const Case cases[] = {
        {"one byte changed", changed, testserver::UpdateOffer::sign(package), "", true, "does not verify"},
        {"signed by another key", package,
         testserver::UpdateOffer::sign(package, testserver::UpdateOffer::newSigningKey()), "", true, "does not verify"},
        {"no signature", package, std::string(), "", false, "carries no signature"},
        {"signature that is no signature", package, std::string("AAAA"), "", true, "no readable signature"},
        {"plain http on another host", package, std::nullopt, "http://updates.testapp.example", false,
         "not an https address"},
        {"another scheme", package, std::nullopt, "ftp://127.0.0.1", false, "not an https address"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        announced.clear();
        // Clears what an earlier row may have left, so that leftovers found below belong to this
        // row.
        QDir(spoolFolder).removeRecursively();
        testserver::UpdateOffer::Offer offered{"9.9.9", "TestApp-9.9.9.zip", c.served, "", -1};
        offered.signature = c.signature;
        offered.portalUrl = c.portalUrl;
        server.state().updateOffer().set(offered);
        // The server's request list spans all rows, so each row needs its own starting count.
        const int downloadsBefore = packageDownloads();
        LogCapture log;
        auto controller = makeController();
        runCheck(*controller);

        EXPECT_TRUE(announced.empty());
        EXPECT_EQ(filesIn(spoolFolder), QStringList()) << "no package or signature was left";
        EXPECT_EQ(packageDownloads() - downloadsBefore, c.downloaded ? 1 : 0);
        EXPECT_TRUE(log.contains(el::Level::Error, c.logged));
    }
}

TEST_F(UpdateCheckControllerTest, PackageThatIsNotWhatWasAnnouncedIsRefusedAndNothingIsLeft)
{
    struct Case
    {
        const char *name;
        std::string version;
        std::string sizeText; // empty: the package's own size
        long long truncateAfter;
        std::string fileName;
    };
    const std::string package = packageBytes(100000);
    // The first three rows break the size: 30000 of 100000 bytes sent, then 100010 and 99990
    // announced. The others try to use the version or the file name as a path. A version such as
    // 9.9.9/../../../x begins with a newer number, so it takes a check of the text itself to
    // refuse it.
    const Case cases[] = {
        {"body cut short", "9.9.9", "", 30000, "TestApp-9.9.9.zip"},
        {"more announced than sent", "9.9.9", std::to_string(package.size() + 10), -1, "TestApp-9.9.9.zip"},
        {"less announced than sent", "9.9.9", std::to_string(package.size() - 10), -1, "TestApp-9.9.9.zip"},
        {"version climbs out of the spool", "../../x", "", -1, "TestApp-9.9.9.zip"},
        {"newer version that climbs out of the spool", "9.9.9/../../../x", "", -1, "TestApp-9.9.9.zip"},
        {"version names the spool itself", "..", "", -1, "TestApp-9.9.9.zip"},
        {"version with a backslash", "9.9.9\\..\\..", "", -1, "TestApp-9.9.9.zip"},
        {"file name is a dot", "9.9.9", "", -1, "."},
    };
    const QString home = QDir::homePath();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        announced.clear();
        QDir(spoolFolder).removeRecursively();
        // Taken before the check, so anything the controller creates elsewhere below the home
        // folder shows up as a difference.
        const QSet<QString> before = entriesBelow(home, spoolFolder);
        offer(c.version, package, c.sizeText, c.truncateAfter, c.fileName);
        LogCapture log;
        auto controller = makeController();
        runCheck(*controller);

        EXPECT_TRUE(announced.empty());
        EXPECT_EQ(entriesBelow(home, spoolFolder), before) << "nothing was made outside the spool";
        EXPECT_EQ(filesIn(spoolFolder), QStringList()) << "no package was left in the spool";
        // Where the climbing versions would end: from the spool, ../../x leads to x beside the
        // cache folder, and 9.9.9/../../../x leads to the same place. The line below looks one
        // level lower, inside the cache folder.
        EXPECT_FALSE(QFileInfo::exists(spoolFolder + "/../../x"));
        EXPECT_FALSE(QFileInfo::exists(spoolFolder + "/../x"));
    }
}

// A disk that takes only part of the package: the write fails short (the process's file size limit
// stands in for a full disk).
TEST_F(UpdateCheckControllerTest, PackageThatCouldNotBeWrittenWholeIsRefused)
{
    offer("9.9.9", packageBytes(300000));
    auto controller = makeController();
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it turns
    // into a failed write that the controller can handle.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    // A third of the package fits. Only the soft limit is lowered, as an unprivileged process
    // could not raise the hard limit again.
    limited.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    controller->performCheck();
    // The result is kept and asserted later, because an ASSERT here would return with the limit
    // and the signal setting still in force for the tests that follow.
    const bool idle = waitFor([&] { return controller->state() == UpdateCheckController::Idle; }, 20000);
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, previousHandler);
    ASSERT_TRUE(idle);

    EXPECT_TRUE(announced.empty());
    EXPECT_EQ(filesIn(spoolFolder), QStringList());
}

TEST_F(UpdateCheckControllerTest, VersionThatIsNotNewerRemovesTheSpoolAndDownloadsNothing)
{
    struct Case
    {
        std::string offered;
        bool newer;
    };
    const std::string current = m_brand->getVersion().toStdString();
    // An additional .0 counts as newer, so 1.2.0 would replace 1.2, while a suffix like -beta adds
    // nothing to the number and is not newer.
    const Case cases[] = {{current, false}, {"0.1", false}, {current + ".0", true}, {current + "-beta", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offered);
        announced.clear();
        // Stands for an older download, so that the spool exists and has content before the check.
        QDir(spoolFolder + "/old").mkpath(".");
        offer(c.offered, "package");
        auto controller = makeController();
        runCheck(*controller);
        EXPECT_EQ(announced.size(), c.newer ? 1u : 0u);
        // For a version that is not newer the whole spool must be gone, not just its content. For
        // a newer one it has to be there, as it holds the package.
        EXPECT_EQ(QFileInfo::exists(spoolFolder), c.newer);
    }
}

TEST_F(UpdateCheckControllerTest, FailedChecksEndIdleWithTheirStatus)
{
    struct Case
    {
        const char *name;
        // Sets the server up for the row and runs before the controller is made, so the fault is
        // in place when the check asks.
        std::function<void()> arrange;
        const char *status;
        el::Level level;
    };
    const Case cases[] = {
        // Nothing to offer is no failure.
        {"no update offered (404)", [this] { server.state().updateOffer().clear(); }, ": no update available",
         el::Level::Info},
        {"body is no update information",
         [this] {
             server.state().updateOffer().clear();
             testserver::FaultInjector::FailRule rule;
             rule.match = {"/sapi/profile/client", "get-update-info"};
             rule.httpStatus = 200;
             // The answer is valid JSON with status 200, but the size is a number and the
             // activation date and the address are missing, so it fails in the parser and not in
             // the transfer.
             rule.body = std::string(R"({"data":{"version":"9.9.9","size":12}})");
             server.faults().failNext(rule);
         },
         " with error code: 2", el::Level::Error},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        LogCapture log;
        auto controller = makeController();
        runCheck(*controller);
        EXPECT_TRUE(announced.empty());
        EXPECT_TRUE(log.contains(c.level, std::string("Upgrade check completed") + c.status));
        // Having nothing to offer is a normal end, so it must not write any error line.
        if (c.level == el::Level::Info)
            EXPECT_EQ(log.messages(el::Level::Error), std::vector<std::string>{});
    }
}

TEST_F(UpdateCheckControllerTest, CheckWhileOneRunsIsDiscardedAndStopEndsTheDownloadWithoutAFile)
{
    offer("9.9.9", packageBytes(4000000));
    // The server holds the package back, which keeps the download open long enough to be seen
    // running and then stopped.
    server.faults().stallNext({{"/updates/TestApp-9.9.9.zip", ""}, 1, 2.0});
    auto controller = makeController();
    LogCapture log;
    controller->performCheck();
    // The first check has not been answered yet, as no event loop ran in between, so this call
    // meets a running check.
    controller->performCheck();
    EXPECT_TRUE(log.contains(el::Level::Info, "Upgrade check request already running: discarding request"));
    ASSERT_TRUE(waitFor([&] { return controller->state() == UpdateCheckController::DownloadRunning; }, 20000));
    controller->stop();
    // stop takes effect at once and does not wait for the transfer to end.
    EXPECT_EQ(controller->state(), UpdateCheckController::Idle);
    // Delivers what the stopped download may still have queued, so that a late announcement would
    // be seen below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(announced.empty());
    EXPECT_FALSE(QFileInfo::exists(spoolFolder + "/9.9.9/TestApp-9.9.9.zip"));

    // A later check runs normally.
    runCheck(*controller);
    EXPECT_EQ(announced.size(), 1u);
}

TEST_F(UpdateCheckControllerTest, StopDuringACheckIgnoresItsAnswer)
{
    offer("9.9.9", "package");
    // Delays the answer to the check itself, so stop comes before it and a late answer may fall
    // into the next check.
    server.faults().stallNext({{"/sapi/profile/client", "get-update-info"}, 1, 1.0});
    auto controller = makeController();
    LogCapture log;
    controller->performCheck();
    controller->stop();
    EXPECT_EQ(controller->state(), UpdateCheckController::Idle);
    EXPECT_TRUE(announced.empty());

    // The next check completes once: the stopped one adds nothing, even when its answer was late.
    runCheck(*controller);
    EXPECT_EQ(announced.size(), 1u);
    const std::vector<std::string> lines = log.messages(el::Level::Info);
    // The log capture covers both checks, so a count of 1 shows that the stopped one did not
    // report success as well.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Upgrade check successfully completed"), 1);
}

// A new installation: its login sets the server after the controller was made.
TEST_F(UpdateCheckControllerTest, CheckAsksTheServerConfiguredWhenTheCheckStarts)
{
    offer("9.9.9", packageBytes(1000));
    const std::string serverUrl = config->getSyncURL();
    ASSERT_FALSE(serverUrl.empty());
    // The controller is made while the address is empty. It can succeed later only if it reads the
    // address at each check and does not keep the one from its construction.
    config->setSyncURL("");
    auto controller = makeController();
    LogCapture log;
    controller->performCheck();
    EXPECT_EQ(controller->state(), UpdateCheckController::Idle) << "nothing is asked without a server";
    EXPECT_TRUE(log.contains(el::Level::Info, "Upgrade check skipped: no server configured yet"));

    config->setSyncURL(serverUrl);
    // The same controller is used again, so the skipped check has not left it blocked.
    runCheck(*controller);
    EXPECT_EQ(announced.size(), 1u);
}

// A server that goes silent ends the check or the download at the request layer's time limit,
// and the next check runs.
TEST_F(UpdateCheckControllerTest, SilentServerEndsTheRequestAtTheTimeLimitAndTheNextCheckRuns)
{
    struct Case
    {
        const char *name;
        testserver::FaultInjector::StallRule stall;
        const char *logged;
    };
    // One row for each request of a check: the question to the server and the package itself. They
    // end with different log lines.
    const Case cases[] = {
        {"update check", {{"/sapi/profile/client", "get-update-info"}, 1, 600.0},
         "Upgrade check completed with error code: 3"},
        {"package download", {{"/updates/TestApp-9.9.9.zip", ""}, 1, 600.0}, "Upgrade download failed"},
    };
    using Limits = Corvane::QNetworkHttpRequestManager::WatchdogLimits;
    Limits limits;
    // With the limit at one second the silent request ends well within the 30 seconds waited for
    // below.
    limits.idle = std::chrono::seconds(1);
    // The limits are static and apply to the whole process, so they have to be put back when the
    // test ends.
    Corvane::QNetworkHttpRequestManager::setWatchdogLimits(limits);
    // A shared_ptr calls its deleter even when it holds a null pointer, which a unique_ptr would
    // not do. The limits are thus reset on every way out, also when an ASSERT returns early.
    const std::shared_ptr<void> reset(nullptr, [](void *) { Corvane::QNetworkHttpRequestManager::resetWatchdogLimits(); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        announced.clear();
        QDir(spoolFolder).removeRecursively();
        offer("9.9.9", packageBytes(1000));
        server.faults().stallNext(c.stall);
        // Made after the stall is set and used for both checks, so the second one proves that this
        // very controller has recovered.
        auto controller = makeController();
        LogCapture log;
        controller->performCheck();
        ASSERT_TRUE(waitFor([&] { return controller->state() == UpdateCheckController::Idle; }, 30000))
            << "the silent request still holds the checks back";
        EXPECT_TRUE(log.contains(el::Level::Error, c.logged));
        EXPECT_TRUE(announced.empty());

        runCheck(*controller);
        EXPECT_EQ(announced.size(), 1u);
    }
}

TEST_F(UpdateCheckControllerTest, StartBeginsThePeriodicChecksOnce)
{
    auto controller = makeController();
    EXPECT_TRUE(controller->start());
    // A second start is refused while the checks are running. After stop the controller can be
    // started again, as the last line shows.
    EXPECT_FALSE(controller->start());
    EXPECT_TRUE(controller->isStarted());
    EXPECT_EQ(controller->state(), UpdateCheckController::Idle) << "the first timed check comes after the interval";
    controller->stop();
    EXPECT_FALSE(controller->isStarted());
    EXPECT_TRUE(controller->start());
}

TEST(UpdateCheckResponseParserTest, AcceptsTheDocumentAndRefusesEachMissingPart)
{
    struct Case
    {
        const char *name;
        const char *json;
        bool accepted;
    };
    // The activation date has to be present, but its value may be null. The size must be a text,
    // so 10 without quotes is refused, and the two address parts must stand inside downloadurl.
    const Case cases[] = {
        {"complete",
         R"({"data":{"version":"9.9.9","size":"10","activationdate":null,"downloadurl":{"portalurl":"http://h","downloadpath":"/p/f.zip"}}})",
         true},
        {"member names in other letter case",
         R"({"DATA":{"Version":"9.9.9","SIZE":"10","ActivationDate":1,"DownloadUrl":{"PortalUrl":"http://h","DownloadPath":"/p/f.zip"}}})",
         true},
        {"empty", "", false},
        {"not JSON", "{", false},
        {"size as a number",
         R"({"data":{"version":"9.9.9","size":10,"activationdate":1,"downloadurl":{"portalurl":"http://h","downloadpath":"/f"}}})",
         false},
        {"empty version",
         R"({"data":{"version":"","size":"10","activationdate":1,"downloadurl":{"portalurl":"http://h","downloadpath":"/f"}}})",
         false},
        {"no activation date",
         R"({"data":{"version":"9.9.9","size":"10","downloadurl":{"portalurl":"http://h","downloadpath":"/f"}}})", false},
        {"urls directly in data",
         R"({"data":{"version":"9.9.9","size":"10","activationdate":1,"portalurl":"http://h","downloadpath":"/f"}})",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpdateCheckReceipt receipt;
        // A mark that shows whether parse wrote to the receipt. A refused document must leave the
        // version as the caller had it.
        receipt.version = "untouched";
        EXPECT_EQ(UpdateCheckResponseParser().parse(c.json, receipt), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(receipt.version, "9.9.9");
            EXPECT_EQ(receipt.size, "10");
            EXPECT_EQ(receipt.portalUrl + receipt.downloadPath, "http://h/p/f.zip");
        } else {
            EXPECT_EQ(receipt.version, "untouched");
        }
    }
}

TEST(UpdatePackageSpoolManagerTest, AnnouncedSizeIsReadLikeTheCLibrary)
{
    struct Case
    {
        const char *text;
        std::optional<long long> size;
    };
    // The prefix sets the base: 0x400 is 4 * 256 = 1024, and 010 is octal, so 8. Leading blanks
    // and text behind the digits are skipped, which makes 12 of " 12abc". Without digits, or with
    // a number too large for long long, there is no size.
    const Case cases[] = {{"1024", 1024}, {"0x400", 1024}, {"010", 8},       {" 12abc", 12},
                          {"abc", std::nullopt}, {"", std::nullopt}, {"99999999999999999999", std::nullopt}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at a value no row expects, so a call that reports success without writing the
        // size fails the comparison.
        long long size = -1;
        EXPECT_EQ(UpdatePackageSpoolManager::announcedSize(c.text, &size), c.size.has_value());
        if (c.size)
            EXPECT_EQ(size, *c.size);
    }
}

} // namespace
