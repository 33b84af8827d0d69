/*
 * Runs the test server inside the test process, and once as a separate program, and checks what a
 * client sees over HTTP. Most of the tests follow one path: add an account, log in with
 * SapiTestClient, upload, then compare the answers with the server's own state. Faults are set
 * right before the upload they should hit, because they apply to the next one that arrives. Two
 * tests stop a server and start another on the same data folder to see what was kept.
 */
#include "SapiTestClient.h"

#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>

using testserver::TestServer;
using testserver::TestServerOptions;

namespace {

// Builds content in which a shifted or misplaced piece shows up. The i / 13 part keeps the bytes
// from repeating every 256: index 0 gives 0, while index 256 gives 1792 + 19 = 1811, which is 19
// after the mask. The result contains zero bytes, so it must be handled by length and not as a C
// string.
std::string patterned(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 13) & 0xFF);
    return bytes;
}

TEST(TestServerTest, StateSurvivesARestartWithADataFolder)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    TestServerOptions options;
    options.dataFolder = data.path().toStdString();
    const std::string content = patterned(5000);
    std::string fileId;
    std::string pendingId;
    std::string sessionId;
    // These four values outlive the first server and are all the second half of the test knows
    // about it.
    std::string validationKey;
    {
        // The block destroys the first server before the second one opens the same folder.
        TestServer server(options);
        ASSERT_TRUE(server.start());
        const qint64 root = server.addAccount("dave", "pw");
        const qint64 folder = server.state().createFolder("dave", root, "docs").id;
        SapiTestClient client(server.baseUrl());
        ASSERT_TRUE(client.login("dave", "pw"));
        fileId = client.uploadNewFile(folder, "kept.bin", content);
        ASSERT_FALSE(fileId.empty());
        // Metadata without data leaves an upload that is still pending, with an id of its own.
        pendingId = client.uploadMetadata(QJsonObject{{"name", "half.bin"}, {"size", qint64(content.size())},
                                                      {"creationdate", "20240102T030405"},
                                                      {"modificationdate", "20240102T030405"}, {"folderid", root}})
                        .value("id").toString().toStdString();
        // Set after kept.bin is complete, or the fault would cut that upload instead.
        server.faults().dropNextUploads(2000);
        // The result is ignored because the connection is dropped after 2000 of the 5000 bytes;
        // the check follows on the restarted server.
        client.uploadData(pendingId, content);
        sessionId = client.sessionId();
        validationKey = client.validationKey();
    }

    TestServer restarted(options);
    std::string error;
    ASSERT_TRUE(restarted.start(&error)) << error;
    const auto tree = restarted.state().tree("dave");
    // The root itself is entry 0, followed by the folder, the file in it and the pending file.
    // ASSERT is needed here, since the lines below index into the tree.
    ASSERT_EQ(tree.size(), 4u);
    EXPECT_EQ(tree[1].path, "/docs");
    EXPECT_EQ(tree[2].path, "/docs/kept.bin");
    EXPECT_EQ(tree[2].md5, SapiTestClient::md5(content));
    EXPECT_EQ(tree[3].path, "/half.bin");
    EXPECT_EQ(tree[3].pendingBytes, 2000);

    // The session, the download and the upload resume all carry on.
    SapiTestClient client(restarted.baseUrl());
    // No login takes place on the restarted server, so the requests below succeed only if it still
    // knows the old session.
    client.setSession(sessionId, validationKey);
    const QJsonArray files = client.filesById(QJsonArray{QString::fromStdString(fileId)});
    ASSERT_EQ(files.size(), 1);
    const std::string url = files[0].toObject().value("url").toString().toStdString();
    // The server hands out an absolute address, while the client wants a path, so the leading base
    // URL is cut off.
    auto download = client.http().Get(url.substr(restarted.baseUrl().size()),
                                      httplib::Headers{{"Cookie", "JSESSIONID=" + sessionId}});
    ASSERT_TRUE(download);
    EXPECT_EQ(download->body, content);
    auto offset = client.uploadOffset(pendingId, content.size());
    ASSERT_TRUE(offset);
    // The range includes its last byte: 0-1999 are 2000 bytes, which makes 2000 the offset to
    // resume at.
    EXPECT_EQ(offset->get_header_value("Range"), "bytes=0-1999");
    auto resumed = client.uploadData(pendingId, content, 2000);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(SapiTestClient::json(resumed).value("id").toString().toStdString(), pendingId);
    // The pending file got the last id before the restart, so a new folder has to get a higher
    // one.
    const qint64 next = restarted.state().createFolder("dave", restarted.state().rootFolderId("dave"), "n").id;
    EXPECT_GT(next, std::stoll(pendingId)) << "ids are not handed out twice";
}

TEST(TestServerTest, ACorruptDataFolderIsRefused)
{
    QTemporaryDir data;
    QFile state(data.filePath("state.json"));
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    // Valid JSON that contradicts itself: item 5 belongs to an account that is not listed and
    // claims content although the folder holds no other file. Parsing alone would accept it, so
    // the refusal has to come from checking the entries.
    state.write("{\"version\":1,\"accounts\":[],\"items\":[{\"id\":5,\"account\":\"ghost\",\"hascontent\":true}]}");
    // Closing writes the buffered text to disk before the server reads it.
    state.close();
    TestServerOptions options;
    options.dataFolder = data.path().toStdString();
    TestServer server(options);
    std::string error;
    EXPECT_FALSE(server.start(&error));
    // A failed start must also say why and must not leave the server running.
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(server.isRunning());
}

TEST(TestServerTest, SeparateUploadPortTakesTheData)
{
    TestServerOptions options;
    options.separateUploadPort = true;
    TestServer server(options);
    ASSERT_TRUE(server.start());
    ASSERT_NE(server.uploadPort(), server.port());
    const qint64 root = server.addAccount("erin", "pw");
    SapiTestClient client(server.baseUrl());
    ASSERT_TRUE(client.login("erin", "pw"));
    // Asked through the plain client, so without cookie or key: the upload address can be learned
    // before any session is used.
    const QJsonObject info = SapiTestClient::json(client.http().Get("/sapi/system/information?action=get"));
    EXPECT_EQ(info.value("sapi.upload.endpoint").toString().toStdString(), server.uploadUrl());

    const std::string id = client.uploadMetadata(QJsonObject{{"name", "u.bin"}, {"size", 3},
                                                             {"creationdate", "20240102T030405"},
                                                             {"modificationdate", "20240102T030405"}, {"folderid", root}})
                               .value("id").toString().toStdString();
    SapiTestClient uploader(server.uploadUrl());
    // The session was opened on the main port and has to be valid on the upload port as well.
    uploader.setSession(client.sessionId(), client.validationKey());
    auto result = uploader.uploadData(id, "abc");
    ASSERT_TRUE(result);
    EXPECT_EQ(SapiTestClient::json(result).value("id").toString().toStdString(), id);
    const auto log = server.requestLog().entries();
    ASSERT_FALSE(log.empty());
    // The upload was the last request, so the last log entry tells which port took it.
    EXPECT_EQ(log.back().port, server.uploadPort());
}

TEST(TestServerTest, ListensOnTheLoopbackAddressOnly)
{
    TestServerOptions options;
    options.separateUploadPort = true;
    TestServer server(options);
    ASSERT_TRUE(server.start());
    // rfind with position 0 can match at the start only, which makes it a test for a prefix.
    EXPECT_EQ(server.baseUrl().rfind("http://127.0.0.1:", 0), 0u);
    // Another loopback address reaches a socket bound to any address, never one bound to 127.0.0.1.
    for (const int port : {server.port(), server.uploadPort()}) {
        // A successful request first shows that the port answers, so the failure on the other
        // address is not caused by a dead server.
        httplib::Client local("127.0.0.1", port);
        EXPECT_TRUE(local.Get("/sapi/system/information?action=get")) << port;
        httplib::Client elsewhere("127.0.0.2", port);
        // Limits the wait where the other address gives no reply at all instead of refusing.
        elsewhere.set_connection_timeout(5, 0);
        EXPECT_FALSE(elsewhere.Get("/sapi/system/information?action=get")) << port;
    }
}

// Starts the program and returns the URL it prints.
std::string startProgram(QProcess &process, const QStringList &arguments)
{
    process.start(QStringLiteral(TESTSERVER_EXECUTABLE), arguments);
    if (!process.waitForStarted(10000))
        return {};
    // The line may arrive in several pieces, so reading goes on until a newline is there. The ten
    // seconds apply to each wait, not to the sum; when one runs out, or the program ends, the loop
    // stops with what it has.
    QByteArray output;
    while (!output.contains('\n') && process.waitForReadyRead(10000))
        output += process.readAllStandardOutput();
    const QByteArray line = output.left(output.indexOf('\n'));
    // "Listening on " has 13 characters, and the address follows. Anything else gives an empty
    // string, which the callers treat as a failed start.
    return line.startsWith("Listening on ") ? line.mid(13).toStdString() : std::string();
}

TEST(TestServerTest, ProgramPrintsItsAddressKeepsItsDataAndStopsOnSignals)
{
    QTemporaryDir data;
    // Both runs use the same arguments, so the second start meets a folder in which the user
    // exists already.
    const QStringList arguments{"--data", data.path(), "--user", "frank", "--password", "pw"};
    QProcess process;
    const std::string url = startProgram(process, arguments);
    ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
    {
        SapiTestClient client(url);
        ASSERT_TRUE(client.login("frank", "pw"));
        const QJsonObject root = SapiTestClient::json(client.get("/sapi/media/folder/root?action=get"));
        // JSON numbers are read as double, which holds whole numbers up to 2^53 exactly.
        const qint64 rootId = qint64(root.value("data").toObject().value("folders").toArray()[0].toObject()
                                         .value("id").toDouble());
        ASSERT_FALSE(client.uploadNewFile(rootId, "saved.txt", "persisted").empty());
    }
    process.terminate(); // SIGTERM
    ASSERT_TRUE(process.waitForFinished(10000));
    // A process killed by an unhandled signal would be reported as CrashExit, so this shows that
    // the program caught SIGTERM and ended by itself.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    QProcess again;
    const std::string secondUrl = startProgram(again, arguments);
    ASSERT_FALSE(secondUrl.empty());
    httplib::Client control(secondUrl);
    // The control route needs no login, so the kept data can be read with a bare client. The two
    // items are the root and the saved file.
    const QJsonArray items = SapiTestClient::json(control.Get("/__control/tree?user=frank")).value("items").toArray();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].toObject().value("path").toString(), "/saved.txt");
    EXPECT_EQ(items[1].toObject().value("md5").toString().toStdString(), SapiTestClient::md5("persisted"));
    ::kill(pid_t(again.processId()), SIGINT);
    ASSERT_TRUE(again.waitForFinished(10000));
    EXPECT_EQ(again.exitCode(), 0);

    QProcess refused;
    // Port 0 is rejected on the command line: the program ends by itself with code 2 and needs no
    // signal.
    refused.start(QStringLiteral(TESTSERVER_EXECUTABLE), {"--port", "0"});
    ASSERT_TRUE(refused.waitForFinished(10000));
    EXPECT_EQ(refused.exitCode(), 2);
}

// The client talks through Qt's network stack: the answers it relies on must reach it as such.
TEST(TestServerTest, QtNetworkSeesEnvelopesResumeAnswersAndPartialContent)
{
    TestServer server;
    ASSERT_TRUE(server.start());
    const qint64 root = server.addAccount("gina", "pw");
    SapiTestClient client(server.baseUrl());
    ASSERT_TRUE(client.login("gina", "pw"));
    const std::string content = patterned(6000);
    const std::string fileId = client.uploadNewFile(root, "q.bin", content);
    const std::string pendingId = client.uploadMetadata(QJsonObject{{"name", "p.bin"}, {"size", 6000},
                                                                    {"creationdate", "20240102T030405"},
                                                                    {"modificationdate", "20240102T030405"},
                                                                    {"folderid", root}})
                                      .value("id").toString().toStdString();
    server.faults().dropNextUploads(1000);
    client.uploadData(pendingId, content);

    // Declared before the replies, so it is destroyed after them. The manager is their parent, and
    // deleting it first would leave the unique_ptrs with dangling pointers.
    QNetworkAccessManager manager;
    // Waits for the reply and hands it back to the caller, who owns it. The timer ends the loop
    // after 20 seconds, so a silent server fails the check below instead of hanging the test. A
    // finished reply skips the loop, as its signal would not come again.
    auto run = [&](QNetworkReply *reply) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        EXPECT_TRUE(reply->isFinished());
        return reply;
    };
    // Builds the same cookie and key as SapiTestClient, but for Qt. A download address passes
    // false, because it is used exactly as the server gave it.
    auto request = [&](const std::string &pathAndQuery, bool authenticated = true) {
        QNetworkRequest r(QUrl(QString::fromStdString(server.baseUrl() + (authenticated ? client.authenticated(pathAndQuery) : pathAndQuery))));
        r.setRawHeader("Cookie", QByteArray::fromStdString("JSESSIONID=" + client.sessionId()));
        r.setRawHeader("Accept", "*/*");
        return r;
    };

    // A POST without a body (the soft delete) is answered at once.
    QNetworkRequest trash = request("/sapi/media?action=softdelete&id=424242");
    trash.setRawHeader("Content-Type", "application/x-www-form-urlencoded; charset=UTF-8");
    std::unique_ptr<QNetworkReply> trashReply(run(manager.post(trash, QByteArray())));
    EXPECT_EQ(trashReply->error(), QNetworkReply::NoError);
    // The id does not exist, yet the status is 200: the failure is told by the code in the body,
    // so Qt must not report a network error.
    EXPECT_EQ(trashReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_TRUE(trashReply->readAll().contains("MED-1005"));

    QNetworkRequest offset = request("/sapi/upload/file?action=save&lastupdate=true&acceptasynchronous=true");
    offset.setRawHeader("Content-Range", "bytes */6000");
    offset.setRawHeader("X-corvane-id", QByteArray::fromStdString(pendingId));
    offset.setRawHeader("X-corvane-file-size", "6000");
    std::unique_ptr<QNetworkReply> offsetReply(run(manager.get(offset)));
    // Qt has to pass the 308 on with its Range header; 0-999 are the 1000 bytes received before
    // the drop.
    EXPECT_EQ(offsetReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 308);
    EXPECT_EQ(offsetReply->rawHeader("Range"), "bytes=0-999");

    const std::string url = client.filesById(QJsonArray{QString::fromStdString(fileId)})[0].toObject()
                                .value("url").toString().toStdString();
    QNetworkRequest ranged = request(url.substr(server.baseUrl().size()), false);
    // Both ends are included, so this asks for the last 5000 of the 6000 bytes, the same part as
    // substr(1000).
    ranged.setRawHeader("Range", "bytes=1000-5999");
    std::unique_ptr<QNetworkReply> rangedReply(run(manager.get(ranged)));
    EXPECT_EQ(rangedReply->error(), QNetworkReply::NoError);
    EXPECT_EQ(rangedReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
    EXPECT_EQ(rangedReply->readAll().toStdString(), content.substr(1000));

    // A dropped upload is a network error for Qt, not an answer.
    server.faults().dropNextUploads(100);
    // Without a Content-Range the upload starts over. That is why 100 pending bytes are expected
    // at the end, and neither the earlier 1000 nor 1100.
    QNetworkRequest upload = request("/sapi/upload/file?action=save&lastupdate=true&acceptasynchronous=true");
    upload.setRawHeader("X-corvane-id", QByteArray::fromStdString(pendingId));
    upload.setRawHeader("X-corvane-file-size", "6000");
    upload.setRawHeader("Content-Type", "application/octet-stream");
    std::unique_ptr<QNetworkReply> uploadReply(run(manager.post(upload, QByteArray::fromStdString(content))));
    EXPECT_NE(uploadReply->error(), QNetworkReply::NoError);
    for (const auto &entry : server.state().tree("gina"))
        if (entry.path == "/p.bin")
            EXPECT_EQ(entry.pendingBytes, 100) << "the bytes received before the drop are kept";
}

} // namespace
