/*
 * Sends real requests through HttpConnection to a local test server and checks the returned
 * status, the bytes delivered, the log, and what the server received. Each test gets a new
 * connection over the fixture's config; faults such as stalls, error codes or extra headers are
 * armed on the server just before the request they should hit. Headers and the request id stay on
 * a connection until close(), so the place of a close() call is often part of the test. Two small
 * socket servers in the test's own thread cover proxies and broken answers, and the last test
 * calls RequestHandler directly.
 */
#include "qt/http/HttpServerFixture.h"
#include "support/LogCapture.h"
#include "support/NotificationRecorder.h"
#include "support/TestFiles.h"

#include "common/event/EventSender.h"
#include "common/http/DefaultUploadProgressObserver.h"
#include "common/http/OAuth2HttpAuthentication.h"
#include "common/ioStream/FileInputStream.h"
#include "common/ioStream/FileOutputStream.h"
#include "common/ioStream/OutputStreamObserver.h"
#include "common/ioStream/StringOutputStream.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/FileSystemOS.h"
#include "qt/http/HttpConnection.h"
#include "qt/http/OutputStreamHttpResponsePayloadHandler.h"
#include "qt/http/QNetworkHttpRequestManager.h"
#include "qt/http/RequestHandler.h"

#include <QBuffer>
#include <QFile>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThreadPool>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>
#include <csignal>
#include <map>
#include <set>

using namespace Corvane;
using testserver::FaultInjector;

namespace {

// Tests share no connection, but config and the server belong to the base fixture and are changed
// by the helpers and tests.
class HttpConnectionTest : public HttpServerFixture
{
protected:
    // Returns the transport status, not the HTTP number; the body ends up in out.
    HttpRequestStatus get(const std::string &pathAndQuery, OutputStream &out)
    {
        return connection->request(url(pathAndQuery), GET, nullptr, out);
    }
    // The body may be null or empty, which still sends a POST.
    HttpRequestStatus post(const std::string &pathAndQuery, const char *body, OutputStream &out)
    {
        return connection->request(url(pathAndQuery), POST, body, out);
    }
    // A file on the server and a session that may download it.
    std::string downloadUrl(const std::string &content)
    {
        const qint64 root = server.state().rootFolderId(kUser);
        const auto created = server.state().createFile(kUser, root, "big.bin", content);
        const auto login = server.state().loginWithPassword(kUser, kPassword, "test device");
        EXPECT_TRUE(login.ok);
        // The session travels as a request header, which close() drops. After a close(), a
        // download needs this header set again.
        connection->setRequestHeader("Cookie", "JSESSIONID=" + login.sessionId);
        const qint64 id = server.state().findItem(kUser, "/big.bin");
        return url("/sapi/download/file?action=get&id=" + std::to_string(id) + "&v="
                   + std::to_string(server.state().urlGeneration(kUser)));
    }

    // The base comes first, as the connection is built from its config.
    void SetUp() override
    {
        HttpServerFixture::SetUp();
        connection = std::make_unique<HttpConnection>(config);
    }
    // The reverse order of SetUp: the connection goes while the config it was given still exists.
    void TearDown() override
    {
        connection.reset();
        HttpServerFixture::TearDown();
    }

    std::unique_ptr<HttpConnection> connection;
    // Destroyed after TearDown, so files in it last as long as the connection.
    QTemporaryDir dir;
};


// The first two requests share an exchange and the third follows a close(), which separates ids
// kept per exchange from ids made per request.
TEST_F(HttpConnectionTest, StandardHeadersAndOneRequestIdPerExchange)
{
    StringOutputStream first;
    StringOutputStream second;
    StringOutputStream third;
    // Capturing starts before the first request, so a key logged at any stage would be seen.
    LogCapture log;
    ASSERT_EQ(get("/sapi/system/information?action=get", first), HttpOk);
    ASSERT_EQ(get("/sapi/system/information?action=get&validationkey=SECRETKEY&later=1", second), HttpOk);
    connection->close();
    ASSERT_EQ(get("/sapi/system/information?action=get", third), HttpOk);

    const auto entries = requests();
    ASSERT_EQ(entries.size(), 3u);
    const std::string id = header(entries[0], "X-request-id");
    // Lower-case hex in the UUID grouping 8-4-4-4-12, without the braces that QUuid::toString adds
    // by default.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(QString::fromStdString(id))
                    .hasMatch())
        << id;
    EXPECT_EQ(header(entries[1], "X-request-id"), id) << "no close between them";
    EXPECT_NE(header(entries[2], "X-request-id"), id) << "close starts a new exchange";
    EXPECT_EQ(header(entries[0], "User-Agent"), config->getUserAgent());
    // Were the id empty, the comparison below could pass with no header sent at all.
    EXPECT_FALSE(config->getDevID().empty());
    EXPECT_EQ(header(entries[0], "X-deviceid"), config->getDevID());
    EXPECT_FALSE(hasHeader(entries[0], "Content-Length")) << "a GET carries no length";

    EXPECT_TRUE(log.contains(el::Level::Info, "Performing request [" + id + "] " + url("/sapi/system/information?action=get")));
    EXPECT_FALSE(log.contains("SECRETKEY"));
    // The logged URL is cut at the key, so parameters behind it are lost from the log too.
    EXPECT_FALSE(log.contains("later=1")) << "nothing after the key is logged";

    // Here the key follows '?' directly, with no '&' in front of it to search for.
    StringOutputStream fourth;
    ASSERT_EQ(get("/sapi/system/information?validationkey=FIRSTKEY&action=get", fourth), HttpOk);
    EXPECT_FALSE(log.contains("FIRSTKEY")) << "a key that opens the query is not logged either";
    EXPECT_TRUE(first.getString().find("sapiversion") != std::string::npos);
}

// A request on a kept connection is not held back by Nagle's algorithm: once a request ended,
// every connection to the server sends at once.
TEST_F(HttpConnectionTest, ConnectionsToTheServerSendAtOnce)
{
    StringOutputStream first;
    StringOutputStream second;
    ASSERT_EQ(get("/sapi/system/information?action=get", first), HttpOk);
    ASSERT_EQ(get("/sapi/system/information?action=get", second), HttpOk);
    int connections = 0;
    // The network access manager does not expose its sockets, so the test goes through the
    // descriptors of its own process.
    for (const int fd : FileSystemOS::openDescriptors()) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        // Files and listening sockets have no peer and are skipped. The server's ends of the same
        // connections live in this process too, but their peer port is the client's, so the port
        // test leaves the client's ends.
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0 || peer.sin_family != AF_INET
            || ntohs(peer.sin_port) != server.port())
            continue;
        int value = 0;
        // getpeername has overwritten the length, and getsockopt needs the size of the int on
        // entry.
        length = sizeof value;
        ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length), 0);
        EXPECT_EQ(value, 1) << "descriptor " << fd;
        ++connections;
    }
    // Without this, a loop that matched no socket would pass having checked nothing.
    EXPECT_GE(connections, 1);
}

TEST_F(HttpConnectionTest, HttpCodesBecomeTransportStatusesThroughTheNetworkStack)
{
    // Codes with no status of their own fall back by rule: 299 counts as success and 502 as a
    // server error, while 300, 406, 409 and 505 become HttpNetworkError. The last shows that not
    // all 5xx codes are taken for server errors.
    const std::map<int, HttpRequestStatus> table = {
        {200, HttpOk},
        {206, HttpPartialContent},
        {299, HttpOk},
        {300, HttpNetworkError},
        {308, HttpResumeIncomplete},
        {400, HttpBadRequest},
        {401, HttpUnauthorized},
        {402, HttpPaymentRequired},
        {403, HttpForbidden},
        {404, HttpNotFound},
        {405, HttpMethodNotAllowed},
        {406, HttpNetworkError},
        {407, HttpProxyAuthRequired},
        {409, HttpNetworkError},
        {500, HttpServerError},
        {501, HttpNotImplemented},
        {502, HttpServerError},
        {503, HttpServiceUnavailable},
        {504, HttpGatewayTimeout},
        {505, HttpNetworkError},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(testing::Message() << "HTTP " << row.first);
        FaultInjector::FailRule rule;
        rule.match = {"/status", ""};
        rule.httpStatus = row.first;
        // Armed anew for each row, as the rule is meant for the next matching request.
        server.faults().failNext(rule);
        StringOutputStream body;
        EXPECT_EQ(get("/status", body), row.second);
        // Confirms that the server did send this code, so a row expecting HttpNetworkError cannot
        // pass through a broken connection.
        EXPECT_EQ(lastRequest().status, row.first);
        connection->close();
    }

    // No server at all: the port of a listener that is gone.
    QTcpServer gone;
    // Port 0 lets the system pick a free port. Once the listener closes, nothing should accept
    // there and the connection is refused.
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
    const quint16 port = gone.serverPort();
    gone.close();
    StringOutputStream body;
    EXPECT_EQ(connection->request("http://127.0.0.1:" + std::to_string(port) + "/x", GET, nullptr, body),
              HttpNetworkError);
}

TEST_F(HttpConnectionTest, ResponseHeadersAreKeptByExactNameUntilClose)
{
    FaultInjector::HeaderRule rule;
    rule.match = {"/sapi/system/information", ""};
    rule.name = "X-Extra";
    rule.value = "one";
    server.faults().addHeaderToNext(rule);
    StringOutputStream first;
    ASSERT_EQ(get("/sapi/system/information", first), HttpOk);
    // The second request is made without a close(), so both answers feed the same header map.
    rule.value = "two";
    server.faults().addHeaderToNext(rule);
    StringOutputStream second;
    ASSERT_EQ(get("/sapi/system/information", second), HttpOk);

    EXPECT_EQ(connection->getResponseHeader("X-Extra"), "two") << "the later answer's value wins";
    EXPECT_FALSE(connection->getResponseHeader("Content-Type").empty());
    // HTTP treats header names without regard to case, but this lookup does not. A caller has to
    // use the spelling under which the header was stored.
    EXPECT_EQ(connection->getResponseHeader("content-type"), "") << "names are exact keys";
    connection->close();
    // close() empties both maps, so anything needed from an answer must be read before it.
    EXPECT_TRUE(connection->getResponseHeaders().empty());
    EXPECT_TRUE(connection->getRequestHeaders().empty());
}

TEST_F(HttpConnectionTest, PostBodiesCarryTheirLengthAndNoLengthOutlivesItsRequest)
{
    StringOutputStream out;
    post("/client-log", "{\"a\":\"b c\"}", out);
    auto entry = lastRequest();
    EXPECT_EQ(entry.method, "POST");
    // {"a":"b c"} is 11 bytes long.
    EXPECT_EQ(header(entry, "Content-Length"), "11");
    EXPECT_EQ(entry.jsonBody, "{\"a\":\"b c\"}");

    // Same exchange, no close: neither an empty POST nor a GET may announce the old length, or
    // the server would wait for bytes that never come.
    for (const char *body : {static_cast<const char *>(nullptr), ""}) {
        StringOutputStream empty;
        const auto started = std::chrono::steady_clock::now();
        post("/client-log", body, empty);
        // A server still waiting for 11 announced bytes would keep the request open, which the
        // time limit would reveal.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        entry = lastRequest();
        EXPECT_EQ(entry.method, "POST");
        EXPECT_EQ(entry.bodyLength, 0);
        // Not compared with "0", because the header may also be absent; what matters is that the
        // old value is gone.
        EXPECT_NE(header(entry, "Content-Length"), "11");
    }
    StringOutputStream got;
    EXPECT_EQ(get("/sapi/system/information", got), HttpOk);
    EXPECT_FALSE(hasHeader(lastRequest(), "Content-Length"));
}

TEST_F(HttpConnectionTest, ABodyThatIsNotUtf8IsAnnouncedWithTheLengthSent)
{
    // The body goes out as UTF-8, a stray byte as U+FFFD: a length taken from the bytes given
    // would make the server cut the body short.
    StringOutputStream out;
    // Nine bytes are given here, one of them the stray 0xFF. U+FFFD takes three bytes in UTF-8, so
    // eleven are sent.
    EXPECT_EQ(post("/client-log", "{\"a\":\"\xff\"}", out), HttpOk);
    const auto entry = lastRequest();
    const std::string sent = "{\"a\":\"\xef\xbf\xbd\"}";
    // Announcing 9 instead of 11 would lose the last two bytes, the closing quote and brace.
    EXPECT_EQ(header(entry, "Content-Length"), std::to_string(sent.size()));
    EXPECT_EQ(entry.bodyLength, int64_t(sent.size()));
    EXPECT_EQ(entry.jsonBody, sent);
}

// The file holds 13 bytes: 4 to skip and 9 of JSON. The first upload starts at 4, the second at
// the end, and the third has no file to open.
TEST_F(HttpConnectionTest, UploadSendsTheFileFromItsPositionAndReportsProgress)
{
    const std::string path = TestFiles::path(dir) + "/upload.json";
    TestFiles::write(path, "SKIP{\"k\":\"v\"}");
    FileInputStream stream(path);
    // Zero means success. The upload takes the stream from where it stands and does not rewind it.
    ASSERT_EQ(stream.setPosition(4), 0);

    OVSyncItemInfo item;
    item.setSize(13);
    auto notifications = std::make_shared<NotificationRecorder>();
    EventSender sender("FileSystem", notifications);
    DefaultUploadProgressObserver observer(&item, sender);
    // The observer adds what is sent to this start: 4 + 9 = 13, the full size of the item.
    observer.setStartProgress(4);
    // The connection is given a plain pointer, so the observer must outlive the request or be
    // taken off, as is done further down.
    connection->setUploadObserver(&observer);

    StringOutputStream out;
    connection->request(url("/client-log"), POST, stream, out);
    auto entry = lastRequest();
    EXPECT_EQ(header(entry, "Content-Length"), "9");
    EXPECT_EQ(entry.jsonBody, "{\"k\":\"v\"}");
    ASSERT_FALSE(notifications->transportSizes().empty());
    EXPECT_EQ(notifications->transportSizes().back(), 13) << "progress counts from the resume offset";
    EXPECT_NE(stream.getStreamHandle(), nullptr) << "the stream keeps its handle";

    connection->setUploadObserver(nullptr);
    connection->close();
    // At the end of the file nothing is left to send, yet the request still goes out and announces
    // a length of 0.
    ASSERT_EQ(stream.setPosition(13), 0);
    StringOutputStream atEnd;
    connection->request(url("/client-log"), POST, stream, atEnd);
    entry = lastRequest();
    EXPECT_EQ(header(entry, "Content-Length"), "0");
    EXPECT_EQ(entry.bodyLength, 0);

    // The count is taken first, to show that a stream without a file is refused before any network
    // traffic.
    const size_t before = requests().size();
    LogCapture log;
    FileInputStream missing(TestFiles::path(dir) + "/missing.bin");
    StringOutputStream none;
    EXPECT_EQ(connection->request(url("/client-log"), POST, missing, none), HttpInvalidParam);
    EXPECT_TRUE(log.contains(el::Level::Error, "request: upload data stream is null"));
    EXPECT_EQ(requests().size(), before) << "nothing was sent";
}

TEST_F(HttpConnectionTest, FinishedRepliesDoNotPileUpOnTheThread)
{
    // A reply whose body Qt holds is deleted once the next request is on its way; one reading a
    // caller's file is gone before the request returns, as its body goes with the caller.
    const std::string path = TestFiles::path(dir) + "/body.bin";
    TestFiles::write(path, "content");
    // Replies are children of this manager, which serves the whole thread, so counting its
    // children shows replies that outlived their request.
    QNetworkAccessManager &manager = QNetworkHttpRequestManager::threadNetworkAccessManager();
    enum Kind { Get, Text, File };
    // Together with the three rounds inside, this order lets each kind follow each kind, itself
    // included. The clean-up of one reply depends on the request after it, so the pairs matter.
    for (Kind kind : {Get, Text, Get, File, Text, File, File, Get, Text, Text, File}) {
        for (int i = 0; i < 3; ++i) {
            StringOutputStream out;
            HttpRequestStatus status = HttpRequestError;
            if (kind == Get) {
                status = get("/sapi/system/information", out);
            } else if (kind == Text) {
                status = post("/client-log", "{\"a\":\"b\"}", out);
            } else {
                // The stream ends with this block. A reply still alive after that would read
                // through a dangling device.
                FileInputStream stream(path);
                status = connection->request(url("/client-log"), POST, stream, out);
            }
            EXPECT_EQ(status, HttpOk) << kind;
            connection->close();
            const int left = manager.findChildren<QNetworkReply *>().size();
            // The upload from a file may leave no reply; the others may leave the latest one until
            // the next request.
            EXPECT_LE(left, kind == File ? 0 : 1) << kind;
        }
    }
}

TEST_F(HttpConnectionTest, ErrorAnswersNeverReachADownloadFile)
{
    const std::string path = TestFiles::path(dir) + "/partial.bin";
    // The earlier content stands for a download begun before. Opening a FileOutputStream on it
    // does not empty it, so a change could come only from the answer.
    TestFiles::write(path, "kept");
    FaultInjector::FailRule rule;
    rule.match = {"/sapi/download/file", ""};
    rule.httpStatus = 404;
    rule.code = "MED-1000";
    server.faults().failNext(rule);
    LogCapture log;
    {
        // The inner block closes the file before it is read back.
        FileOutputStream file(path);
        EXPECT_EQ(connection->request(url("/sapi/download/file?action=get&id=1"), GET, nullptr, file), HttpNotFound);
    }
    EXPECT_EQ(TestFiles::read(path), "kept");
    EXPECT_TRUE(log.contains(el::Level::Error, "Payload was not handled because of error: "));
    EXPECT_TRUE(log.contains(el::Level::Error, "MED-1000"));

    // A text stream gets the error body: the caller reads the server's envelope from it.
    server.faults().failNext(rule);
    // The same answer is treated differently by the kind of stream: withheld from a file, passed
    // on to a string.
    StringOutputStream text;
    EXPECT_EQ(connection->request(url("/sapi/download/file?action=get&id=1"), GET, nullptr, text), HttpNotFound);
    EXPECT_NE(text.getString().find("MED-1000"), std::string::npos);
}

// Sets the refresh's abort flag as soon as the first bytes arrive.
class AbortOnFirstBytes : public OutputStreamObserver
{
public:
    // The config must outlive the observer, which keeps a plain pointer to it.
    explicit AbortOnFirstBytes(ClientConfig *config)
        : m_config(config)
    {
    }
    // Runs in the middle of the request, as the stream is written, so the abort flag goes up while
    // the transfer is under way.
    void written(int64_t bytes) override
    {
        total += bytes;
        m_config->setToAbort();
    }
    // A seek brings no data and must not set off the abort.
    void movedToPosition(int64_t) override {}
    int64_t total = 0;

private:
    ClientConfig *m_config;
};

TEST_F(HttpConnectionTest, ACancelDuringADownloadStopsOnlyCancelableTransfers)
{
    // 8 MiB, so that the first write comes long before the end and there is a rest to cancel.
    std::string content(8 * 1024 * 1024, '\0');
    // i * 7 repeats every 256 bytes; the added i / 4099 breaks that repetition. Byte 0 is 0 and
    // byte 8192 is 1, so a lost or doubled block of 8192 bytes would show in the comparison.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + i / 4099);
    const std::string fileUrl = downloadUrl(content);
    const std::string path = TestFiles::path(dir) + "/download.bin";

    AbortOnFirstBytes observer(config);
    connection->setCancelable(true);
    LogCapture log;
    {
        FileOutputStream file(path);
        file.setObserver(&observer);
        EXPECT_EQ(connection->request(fileUrl, GET, nullptr, file), HttpCanceled);
    }
    EXPECT_TRUE(log.contains(el::Level::Info, "Canceling download..."));
    EXPECT_GT(observer.total, 0);
    // Together with the check above, this shows a transfer stopped midway, neither refused at the
    // start nor completed.
    EXPECT_LT(int64_t(TestFiles::read(path).size()), int64_t(content.size()));

    // The flag stays set; a transfer that may not be abandoned runs to its end.
    ASSERT_TRUE(config->isToAbort());
    // Same connection, session header and abort flag: the cancelable switch is the one thing that
    // changes on the connection.
    connection->setCancelable(false);
    const std::string whole = TestFiles::path(dir) + "/whole.bin";
    {
        FileOutputStream file(whole);
        EXPECT_EQ(connection->request(fileUrl, GET, nullptr, file), HttpOk);
    }
    // Compared inside EXPECT_TRUE so that a failure does not print both 8 MiB strings.
    EXPECT_TRUE(TestFiles::read(whole) == content);
}

TEST_F(HttpConnectionTest, ACanceledRefreshStopsACancelableUpload)
{
    const std::string path = TestFiles::path(dir) + "/large.bin";
    // 16 MiB is meant to exceed what the socket buffers take at once, leaving upload still to
    // cancel.
    TestFiles::write(path, std::string(16 * 1024 * 1024, 'u'));
    FileInputStream stream(path);
    // The flag is up before the request starts. The request is still begun and then ends through
    // the upload's own cancel path, as the log line shows.
    config->setToAbort();
    connection->setCancelable(true);
    LogCapture log;
    StringOutputStream out;
    EXPECT_EQ(connection->request(url("/client-log"), POST, stream, out), HttpCanceled);
    EXPECT_TRUE(log.contains(el::Level::Info, "Canceling upload..."));
}

// A file size limit of 64 KiB makes writing fail in the middle of a 256 KiB body, while the
// server's answer itself is complete and successful.
TEST_F(HttpConnectionTest, ADownloadThatCannotBeWrittenFails)
{
    const std::string fileUrl = downloadUrl(std::string(256 * 1024, 'z'));
    const std::string path = TestFiles::path(dir) + "/limited.bin";
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process. When it is ignored, a write beyond the limit
    // fails with EFBIG instead, which is the error under test.
    auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    HttpRequestStatus status = HttpOk;
    LogCapture log;
    {
        FileOutputStream file(path);
        // Copied so that the hard limit stays as it was: an unprivileged process could not raise
        // it again afterwards.
        struct rlimit limit = saved;
        limit.rlim_cur = 64 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        status = connection->request(fileUrl, GET, nullptr, file);
        // The limit holds for the whole process, so it is lifted straight after the request,
        // before the assertions.
        setrlimit(RLIMIT_FSIZE, &saved);
    }
    signal(SIGXFSZ, previousHandler);
    // The variable starts as HttpOk, so this status must come from the request.
    EXPECT_EQ(status, HttpRequestError) << "a download with bytes missing is no success";
    EXPECT_TRUE(log.contains(el::Level::Error, "OnHttpReadyRead: the response body could not be written"));
}

TEST_F(HttpConnectionTest, WatchdogEndsSilentRequestsAfterItsLimit)
{
    // The limits are set through a static call and not per connection, so they apply to requests
    // made after it.
    QNetworkHttpRequestManager::WatchdogLimits limits;
    limits.idle = std::chrono::milliseconds(300);
    limits.idleAfterUpload = std::chrono::milliseconds(1500);
    // The check runs on a timer, so a silence of 300 ms is noticed at the first tick past the
    // limit, up to about 50 ms late.
    limits.checkInterval = std::chrono::milliseconds(50);
    QNetworkHttpRequestManager::setWatchdogLimits(limits);

    FaultInjector::StallRule stall;
    stall.match = {"/sapi/system/information", ""};
    // Far longer than the 10 seconds allowed below, so a late answer cannot be what ended the
    // request.
    stall.seconds = 30;
    server.faults().stallNext(stall);
    LogCapture log;
    StringOutputStream out;
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(get("/sapi/system/information", out), HttpTimeout);
    auto elapsed = std::chrono::steady_clock::now() - started;
    // The lower bound shows that the watchdog did not fire early, the upper one that it fired at
    // all.
    EXPECT_GE(elapsed, std::chrono::milliseconds(300));
    EXPECT_LT(elapsed, std::chrono::seconds(10));
    EXPECT_TRUE(log.contains(el::Level::Info, "Reply timeout, last active: "));
    EXPECT_TRUE(log.contains(el::Level::Info, "Request completed with network timeout"));

    // Once the body went up, the server is given the longer limit to answer.
    stall.match = {"/client-log", ""};
    server.faults().stallNext(stall);
    started = std::chrono::steady_clock::now();
    StringOutputStream answer;
    EXPECT_EQ(post("/client-log", "{\"some\":\"body\"}", answer), HttpTimeout);
    elapsed = std::chrono::steady_clock::now() - started;
    // With the idle limit of 300 ms in force this would end too soon, so the bound proves that the
    // longer limit applies after an upload.
    EXPECT_GE(elapsed, std::chrono::milliseconds(1500));
    EXPECT_LT(elapsed, std::chrono::seconds(10));
}

// A proxy that asks for Basic credentials on every request.
class ChallengingProxy : public QObject
{
public:
    // The handlers run in the event loop of the thread that owns this object, which turns while
    // the request under test waits for its answer.
    ChallengingProxy()
    {
        listener.listen(QHostAddress::LocalHost, 0);
        connect(&listener, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, so the queue is
            // emptied.
            while (QTcpSocket *socket = listener.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    // A request may arrive in pieces, so bytes gather per socket until its head is
                    // complete.
                    QByteArray &buffer = buffers[socket];
                    buffer += socket->readAll();
                    int end;
                    // A blank line ends a request. Bodies are not looked for, so this serves
                    // requests without one, such as the GET below.
                    while ((end = buffer.indexOf("\r\n\r\n")) >= 0) {
                        requests.push_back(buffer.left(end));
                        // Drops the head and its four closing bytes; what remains is the start of
                        // the next request.
                        buffer.remove(0, end + 4);
                        // The zero length completes the answer without closing, so the client may
                        // try again on the same connection.
                        socket->write("HTTP/1.1 407 Proxy Authentication Required\r\n"
                                      "Proxy-Authenticate: Basic realm=\"test\"\r\n"
                                      "Content-Length: 0\r\n\r\n");
                    }
                });
            }
        });
    }
    QTcpServer listener;
    std::map<QTcpSocket *, QByteArray> buffers;
    // Request heads in order of arrival, without the closing blank line.
    std::vector<QByteArray> requests;
};

TEST_F(HttpConnectionTest, AProxyChallengeGetsTheConfiguredCredentialsOnce)
{
    config->getAccessConfig().setProxyUsername("proxy user");
    config->getAccessConfig().setProxyPassword("proxy secret");
    ChallengingProxy proxy;
    ASSERT_TRUE(proxy.listener.isListening());
    // The application proxy is shared by the whole process; left in place, it would affect later
    // tests.
    const QNetworkProxy saved = QNetworkProxy::applicationProxy();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.listener.serverPort()));

    LogCapture log;
    StringOutputStream out;
    // Qt never sends loopback addresses through a proxy; the proxy answers before any lookup.
    const HttpRequestStatus status =
        connection->request("http://sync.example.invalid/sapi/system/information", GET, nullptr, out);
    // Read before the old proxy is put back, as the connection stores the credentials in the
    // installed one.
    const QNetworkProxy installed = QNetworkProxy::applicationProxy();
    QNetworkProxy::setApplicationProxy(saved);

    EXPECT_EQ(status, HttpProxyAuthRequired);
    // ASSERT, because the lines below index both entries. Two also shows that refused credentials
    // are not offered again and again.
    ASSERT_EQ(proxy.requests.size(), 2u) << "one attempt with credentials, then the proxy status";
    EXPECT_FALSE(proxy.requests[0].contains("Proxy-Authorization"));
    EXPECT_TRUE(proxy.requests[1].contains("Proxy-Authorization: Basic " + QByteArray("proxy user:proxy secret").toBase64()));
    EXPECT_TRUE(log.contains(el::Level::Info, "Proxy auth required: 127.0.0.1:"));
    EXPECT_EQ(installed.user(), "proxy user") << "later requests of the process present them";
    EXPECT_TRUE(requests().empty()) << "nothing reached the server";
}

// A server that answers every request with one canned byte sequence and then hangs up, or
// keeps the connection open and says no more.
class CannedServer : public QObject
{
public:
    // With hangUp false the socket stays open after the answer, so a client that waits for more
    // has to give up by itself.
    explicit CannedServer(QByteArray answer, bool hangUp = true)
        : m_answer(std::move(answer))
        , m_hangUp(hangUp)
    {
        listener.listen(QHostAddress::LocalHost, 0);
        connect(&listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = listener.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    QByteArray &buffer = m_buffers[socket];
                    buffer += socket->readAll();
                    // The head may come in several reads, so the answer waits for the blank line.
                    // The second condition keeps later bytes on the same socket from drawing
                    // another answer.
                    if (buffer.contains("\r\n\r\n") && !m_answered.count(socket)) {
                        m_answered[socket] = true;
                        socket->write(m_answer);
                        // disconnectFromHost sends what is still queued before it closes, so the
                        // client can get all the canned bytes.
                        if (m_hangUp)
                            socket->disconnectFromHost();
                    }
                });
            }
        });
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(listener.serverPort()) + "/file"; }
    QTcpServer listener;

private:
    QByteArray m_answer;
    bool m_hangUp;
    std::map<QTcpSocket *, QByteArray> m_buffers;
    std::map<QTcpSocket *, bool> m_answered;
};

TEST_F(HttpConnectionTest, ADownloadCutShortIsNoSuccess)
{
    // Qt now and then takes a body for complete when the connection closes early; the race needs
    // many tries to show.
    const QByteArray half(500, 'h');
    // Both answers announce 1000 bytes and deliver 500, once as a whole file and once as a range.
    const std::vector<std::pair<const char *, QByteArray>> answers = {
        {"length announced, half sent", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + half},
        {"ranged answer cut short",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-999/2000\r\nContent-Length: 1000\r\n\r\n" + half},
    };
    for (const auto &answer : answers) {
        SCOPED_TRACE(answer.first);
        std::map<HttpRequestStatus, int> statuses;
        // A new server for each try gives a new port, so no kept connection carries over from the
        // last one.
        for (int attempt = 0; attempt < 500; ++attempt) {
            CannedServer canned(answer.second);
            ASSERT_TRUE(canned.listener.isListening());
            const std::string path = TestFiles::path(dir) + "/cut.bin";
            // A FileOutputStream keeps existing content, so the last try's bytes must go first. On
            // the very first try there may be nothing to remove.
            ASSERT_TRUE(QFile::remove(QString::fromStdString(path)) || attempt == 0);
            {
                FileOutputStream file(path);
                ++statuses[connection->request(canned.url(), GET, nullptr, file)];
            }
            // At most, not exactly, 500: bytes may be lost when the connection closes, but none
            // may be added.
            EXPECT_LE(TestFiles::read(path).size(), size_t(half.size()));
            connection->close();
        }
        // The map must hold this one status 500 times. A single HttpOk would fail the test and
        // show in the output with its count.
        EXPECT_EQ(statuses, (std::map<HttpRequestStatus, int>{{HttpNetworkError, 500}}));
    }
}

TEST_F(HttpConnectionTest, ADownloadThatFallsSilentMidwayEndsWithTheWatchdogStatus)
{
    QNetworkHttpRequestManager::WatchdogLimits limits;
    limits.idle = std::chrono::milliseconds(300);
    limits.checkInterval = std::chrono::milliseconds(50);
    QNetworkHttpRequestManager::setWatchdogLimits(limits);
    // Half the body is sent and the connection stays open, so neither an end of data nor an error
    // can finish the request.
    CannedServer silent("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + QByteArray(500, 'h'), false);
    ASSERT_TRUE(silent.listener.isListening());
    const std::string path = TestFiles::path(dir) + "/stalled.bin";
    HttpRequestStatus status = HttpOk;
    LogCapture log;
    const auto started = std::chrono::steady_clock::now();
    {
        FileOutputStream file(path);
        status = connection->request(silent.url(), GET, nullptr, file);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(status, HttpTimeout);
    // The idle time is logged in whole seconds, so 300 ms reads as 0s.
    EXPECT_TRUE(log.contains(el::Level::Info, "Reply timeout, last active: 0s , aborting..."));
    EXPECT_EQ(TestFiles::read(path), std::string(500, 'h')) << "what arrived stays for a later resume";
}

TEST_F(HttpConnectionTest, RedirectAnswersNeverReachADownloadFile)
{
    // Redirects are not followed; the page that comes with one is no part of the file, which a
    // later download continues from its size.
    for (const char *statusLine : {"HTTP/1.1 302 Found", "HTTP/1.1 307 Temporary Redirect"}) {
        SCOPED_TRACE(statusLine);
        const QByteArray page = "moved elsewhere";
        // A complete and well-formed answer: the page is 15 bytes and the length says so. The
        // refusal must therefore come from the status, not from a damaged body.
        CannedServer canned(QByteArray(statusLine) + "\r\nLocation: http://127.0.0.1:1/elsewhere\r\n"
                            + "Content-Type: text/plain\r\nContent-Length: " + QByteArray::number(page.size())
                            + "\r\n\r\n" + page);
        ASSERT_TRUE(canned.listener.isListening());
        const std::string path = TestFiles::path(dir) + "/partial.bin";
        // If the page were written, a later download continuing from the file's size would start
        // at a wrong offset.
        TestFiles::write(path, "kept");
        HttpRequestStatus status = HttpOk;
        {
            FileOutputStream file(path);
            status = connection->request(canned.url(), GET, nullptr, file);
        }
        EXPECT_EQ(status, HttpNetworkError);
        EXPECT_EQ(TestFiles::read(path), "kept");
        connection->close();
    }
}

// The tray application sends requests from pool threads at once, each on its own connection
// over one configuration, while answers hand out refreshed tokens.
TEST_F(HttpConnectionTest, RequestsRunAtOnceOnPoolThreads)
{
    config->setOAuth2AccessToken("access-0");
    config->setOAuth2RefreshToken("refresh-0");
    config->setOAuth2ClientType("desktop");
    config->setOAuth2ExpiresIn("3600");
    const int kThreads = 4;
    const int kRequests = 8;
    FaultInjector::HeaderRule rule;
    rule.match = {"/sapi/system/information", ""};
    // 4 threads times 8 requests: each of the 32 answers carries the new token, whichever thread
    // receives it.
    rule.count = kThreads * kRequests;
    rule.name = "Authorization";
    // The answer names an access token and a lifetime but no refresh token, so the stored refresh
    // token has to survive.
    rule.value = "oauth " + QByteArray(R"({"data":{"accesstoken":"access-1","expiresin":"60"}})").toBase64().toStdString();
    server.faults().addHeaderToNext(rule);

    // Counted in atomics because the tasks run on several threads; the checks follow on the test's
    // own thread.
    std::atomic<int> succeeded{0};
    std::atomic<int> withAnswer{0};
    QThreadPool pool;
    pool.setMaxThreadCount(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // The task captures locals by reference, so they must last until the pool is done. The
        // pool deletes the runnable itself.
        pool.start(QRunnable::create([&] {
            // Built inside the task, so each connection is used on one thread alone; what the
            // threads share is config.
            HttpConnection own(config);
            own.setAuthentication(std::make_unique<OAuth2HttpAuthentication>(config));
            for (int i = 0; i < kRequests; ++i) {
                StringOutputStream out;
                // close() drops the request headers at the end of each round, so authentication is
                // set again before each request.
                own.setRequestAuthentication();
                if (own.request(url("/sapi/system/information"), GET, nullptr, out) == HttpOk)
                    ++succeeded;
                if (out.getString().find("sapiversion") != std::string::npos)
                    ++withAnswer;
                // Comes before close(), which discards the response headers that carry the new
                // token.
                own.processAuthenticationResponse();
                own.close();
            }
        }));
    }
    ASSERT_TRUE(pool.waitForDone(60000));
    EXPECT_EQ(succeeded.load(), kThreads * kRequests);
    EXPECT_EQ(withAnswer.load(), kThreads * kRequests);
    EXPECT_EQ(config->getOAuth2AccessToken(), "access-1");
    // An answer without a refresh token must not blank the stored one.
    EXPECT_EQ(config->getOAuth2RefreshToken(), "refresh-0");

    std::set<std::string> ids;
    for (const auto &entry : requests()) {
        ids.insert(header(entry, "X-request-id"));
        // Whether a request went out with the old token or the new one depends on timing, so only
        // the scheme is checked.
        EXPECT_EQ(header(entry, "Authorization").rfind("oauth ", 0), 0u);
    }
    // 32 different ids: none is shared between threads or kept across a close().
    EXPECT_EQ(ids.size(), size_t(kThreads * kRequests)) << "every exchange has its own id";
}

// Both calls are refused for their arguments, one for an empty URL and one for a device that is
// not open. Nothing is sent, and the caller's result must stay untouched.
TEST(RequestHandlerTest, ARefusedStartReturnsAtOnceAndLeavesTheResult)
{
    // Declared ahead of the manager, and destroyed after it, as the manager is wired to these
    // headers and to the stream.
    http_headers_t responseHeaders;
    StringOutputStream out;
    auto manager = std::make_unique<QNetworkHttpRequestManager>(
        std::make_unique<OutputStreamHttpResponsePayloadHandler>(out), responseHeaders, nullptr, nullptr, false);
    RequestHandler handler(std::move(manager));
    HttpRequestResult result;
    // No real HTTP status, so a write to the result by a refused call would show.
    result.httpStatusCode = 999;
    QBuffer device;
    // Opened so that the empty URL is the one reason left for the refusal.
    device.open(QIODevice::ReadOnly);
    LogCapture log;
    EXPECT_FALSE(handler.performPostRequest("", &device, {}, result, "id"));
    EXPECT_TRUE(log.contains(el::Level::Error, "post: invalid empty url parameter"));
    EXPECT_TRUE(log.contains(el::Level::Error, "performPostRequest: error setting up post request"));
    EXPECT_EQ(result.httpStatusCode, 999u);

    // Left closed on purpose, this time with a usable URL, so the device alone causes the refusal.
    QBuffer closed;
    EXPECT_FALSE(handler.performPostRequest("http://127.0.0.1:1/x", &closed, {}, result, "id"));
    EXPECT_TRUE(log.contains(el::Level::Error, "post: upload data stream is not opened"));
}

} // namespace
