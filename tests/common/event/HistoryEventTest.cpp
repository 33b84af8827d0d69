/*
 * Checks how a history event is written to and read from its JSON envelope, a category plus a
 * body. The helpers build envelopes from raw JSON pieces, so a test can break one piece and leave
 * the rest valid. A good envelope must survive reading and writing unchanged, a broken one must
 * mark the event invalid and log an error, and body values of the wrong kind must fall back to
 * zero, empty or false without making the event invalid. The error lines are read back from a real
 * log file.
 */
#include "common/event/HistoryEvent.h"

#include "common/utils/CorLogging.h"

#include <gtest/gtest.h>
#include <easylogging++.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

using Corvane::HistoryEvent;

namespace {

// 2100-01-01: well past the end of 32-bit time.
constexpr int64_t after2038 = 4102444800;

// Both arguments are pasted in as raw JSON, so a text category must bring its own quotes; passing
// 7 gives a number instead.
std::string message(const std::string &body, const std::string &category = "\"HISTORY\"")
{
    return "{\"x-category\":" + category + ",\"x-body\":" + body + "}";
}

// The time is raw JSON too: 1.5, null or a quoted \"123\" can be put in without touching the other
// fields.
std::string bodyWithTime(const std::string &time)
{
    return "{\"guid\":\"g\",\"path\":\"p\",\"operation\":2,\"result\":1,\"time\":" + time + ",\"isFolder\":false}";
}

class LogFile
{
public:
    LogFile()
        : m_path(m_folder.path() + "/logs/synclog.txt")
    {
        CorLogging::init(m_path.toStdString());
    }

    // Flushes the loggers first, since lines still buffered would be missing from the file. A file
    // that cannot be opened reads as empty text, which makes the searches for logged lines fail.
    std::string content() const
    {
        el::Loggers::flushAll();
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

private:
    // Must stay declared before m_path: members are initialised in declaration order, and the path
    // is built from this folder.
    QTemporaryDir m_folder;
    QString m_path;
};

} // namespace

TEST(HistoryEvent, RoundTripGivesTheExactCompactEnvelope)
{
    // The path mixes two-byte UTF-8 letters with double quotes, so the text below shows that the
    // letters stay as raw bytes and only the quotes are escaped.
    HistoryEvent event("g-1", "/Fotos/\xc3\xa9t\xc3\xa9 \"1\".jpg", HistoryEvent::RemoteAdd);
    event.setResult(HistoryEvent::Succeeded);
    event.setTimestamp(after2038);
    event.setIsFolder();

    const std::string text = event.serialize();
    // Keys come in alphabetical order at both levels and without spaces. The comparison is byte
    // for byte, so another order or layout fails even when the JSON means the same.
    EXPECT_EQ(text, "{\"x-body\":{\"guid\":\"g-1\",\"isFolder\":true,\"operation\":2,"
                    "\"path\":\"/Fotos/\xc3\xa9t\xc3\xa9 \\\"1\\\".jpg\",\"result\":1,\"time\":4102444800},"
                    "\"x-category\":\"HISTORY\"}");

    const HistoryEvent copy(text);
    ASSERT_TRUE(copy.isValid());
    EXPECT_EQ(copy.getGuid(), "g-1");
    EXPECT_EQ(copy.getPath(), "/Fotos/\xc3\xa9t\xc3\xa9 \"1\".jpg");
    EXPECT_EQ(copy.getOperation(), HistoryEvent::RemoteAdd);
    EXPECT_EQ(copy.getResult(), HistoryEvent::Succeeded);
    EXPECT_EQ(copy.getTimestamp(), after2038);
    EXPECT_TRUE(copy.isFolder());
    EXPECT_EQ(copy.serialize(), text);
    EXPECT_EQ(HistoryEvent::getEventCategory(text), "HISTORY");
}

TEST(HistoryEvent, NewEventIsStampedNowWithResultZero)
{
    // The clock is read before and after construction, so the stamp is tested against a range and
    // a second that ticks over in between does no harm.
    const int64_t before = QDateTime::currentSecsSinceEpoch();
    const HistoryEvent event("g", "p", HistoryEvent::FileConflict);
    EXPECT_TRUE(event.isValid());
    EXPECT_GE(event.getTimestamp(), before);
    EXPECT_LE(event.getTimestamp(), QDateTime::currentSecsSinceEpoch());

    const HistoryEvent copy(event.serialize());
    EXPECT_EQ(copy.getResult(), HistoryEvent::NotSet);
    EXPECT_EQ(copy.getOperation(), 10);
    EXPECT_FALSE(copy.isFolder());

    EXPECT_FALSE(HistoryEvent().isValid());
    EXPECT_EQ(HistoryEvent().serialize(), "");
}

TEST(HistoryEvent, InvalidMessagesAreReportedInvalid)
{
    struct Case {
        const char *name;
        std::string text;
        std::vector<std::string> logged;
    };
    const std::string body = bodyWithTime("1700000000");
    const std::vector<Case> cases = {
        {"not json", "not json at all",
         {"getJsonField: Error while parsing json event", "Wrong category while parsing not json at all"}},
        {"empty", "", {"Wrong category while parsing "}},
        {"small letters", message(body, "\"history\""), {"Wrong category while parsing {\"x-category\":\"history\""}},
        {"number category", message(body, "7"), {"Wrong category while parsing "}},
        {"no category", "{\"x-body\":" + body + "}", {"getJsonField: Error json message does not contain x-category"}},
        {"array", "[" + message(body) + "]", {"getJsonField: Error json message does not contain x-category"}},
        {"no isFolder",
         message("{\"guid\":\"g\",\"path\":\"p\",\"operation\":2,\"result\":1,\"time\":1}"),
         {"Wrong body while parsing history event {\"x-body\":"}},
        {"body not an object", message("[1,2]"), {"Wrong body while parsing history event "}},
        {"no body", "{\"x-category\":\"HISTORY\"}", {"Wrong body while parsing history event "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case, so a line logged by an earlier case cannot satisfy this one.
        const LogFile log;
        // Starts out valid with known values, which shows that a failed deserialize clears the
        // valid mark and leaves the guid and operation alone.
        HistoryEvent event("kept", "kept/path", HistoryEvent::LocalAdd);
        EXPECT_FALSE(event.deserialize(c.text));
        EXPECT_FALSE(event.isValid());
        EXPECT_EQ(event.serialize(), "");
        EXPECT_EQ(event.getGuid(), "kept"); // only the valid mark changes
        EXPECT_EQ(event.getOperation(), HistoryEvent::LocalAdd);
        EXPECT_FALSE(HistoryEvent(c.text).isValid());
        const std::string content = log.content();
        for (const std::string &line : c.logged)
            EXPECT_NE(content.find("[ERROR] " + line), std::string::npos) << line << "\n" << content;
    }
}

TEST(HistoryEvent, BodyValuesOfTheWrongKindReadAsZeroOrEmpty)
{
    struct Case {
        std::string time;
        int64_t expected;
    };
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it comes back exact only if the
    // integer is never passed through one. A fraction, or a number beyond 64 bits such as 1e300,
    // gives 0 and is neither rounded nor clamped.
    const std::vector<Case> times = {
        {"1700000000", 1700000000},
        {"2147483648", 2147483648},
        {"4102444800", after2038},
        {"-5", -5},
        {"9007199254740993", 9007199254740993},
        {"9223372036854775807", INT64_MAX},
        {"1.5", 0},
        {"1e300", 0},
        {"\"123\"", 0},
        {"null", 0},
    };
    for (const Case &c : times) {
        const HistoryEvent event(message(bodyWithTime(c.time)));
        EXPECT_TRUE(event.isValid()) << c.time;
        EXPECT_EQ(event.getTimestamp(), c.expected) << c.time;
    }

    // The keys are all present, so the event is valid although most values have the wrong kind.
    // The result 2147483648 is one more than a 32-bit int holds and reads as 0, not as a wrapped
    // negative number.
    const HistoryEvent odd(message(
        "{\"guid\":5,\"path\":null,\"operation\":\"2\",\"result\":2147483648,\"time\":1,\"isFolder\":\"true\"}"));
    ASSERT_TRUE(odd.isValid());
    EXPECT_EQ(odd.getGuid(), "");
    EXPECT_EQ(odd.getPath(), "");
    EXPECT_EQ(odd.getOperation(), 0);
    EXPECT_EQ(odd.getResult(), 0);
    EXPECT_FALSE(odd.isFolder());
}
