#pragma once

#include "common/base/cJSON.h"
#include "common/orvium/codec/ESMPStatus.h"
#include "common/orvium/store/ItemsList.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

// Fixtures and the row type of the codec tests' reader tables.
namespace CodecTest {

// The cases every reader table covers.
constexpr const char *EmptyText = "";
constexpr const char *NotJson = "common/not-json.txt";
constexpr const char *MalformedEnvelope = "common/malformed-envelope.json";
constexpr const char *ErrorEnvelope = "common/error-envelope.json";
constexpr const char *NoData = "common/no-data.json";
constexpr const char *EmptyObject = "common/empty-object.json";
constexpr const char *ServerCode = "SEC-1003";
constexpr const char *ServerMessage = "Invalid validation key";

// The status the caller puts in before a call; seeing it afterwards means "not written".
constexpr int Untouched = 77;

// The text of a fixture under tests/fixtures/codec; an empty name gives the empty text.
inline std::string fixture(const std::string &name)
{
    if (name.empty())
        return std::string();
    std::ifstream in(std::string(SYNC_TEST_FIXTURES) + "/codec/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing fixture " << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ReaderRow
{
    const char *fixture;
    bool result;
    int status;
    const char *code;     // the parser's error code afterwards
    const char *message;  // and its error message
};

// The statuses a reader writes for the empty text, a text that is not JSON, a malformed error
// envelope and the server's error envelope (Untouched where it writes none).
struct EnvelopeStatuses
{
    int emptyText;
    int notJson;
    int malformedEnvelope;
    int errorEnvelope;
};

// The four failing rows every envelope-checking reader's table starts with, then its own rows.
inline std::vector<ReaderRow> withEnvelopeRows(const EnvelopeStatuses &statuses, std::initializer_list<ReaderRow> own)
{
    std::vector<ReaderRow> rows{
        {EmptyText, false, statuses.emptyText, "", ""},
        {NotJson, false, statuses.notJson, "", ""},
        {MalformedEnvelope, false, statuses.malformedEnvelope, "", ""},
        {ErrorEnvelope, false, statuses.errorEnvelope, ServerCode, ServerMessage},
    };
    rows.insert(rows.end(), own);
    return rows;
}

// Runs one reader over every row; read(text, status) -> result. The parser is any codec with
// getErrorCode and getErrorMessage.
template<class Parser, class Read>
void runReaderTable(Parser &parser, const std::vector<ReaderRow> &rows, Read read)
{
    for (const ReaderRow &row : rows) {
        SCOPED_TRACE(std::string("fixture '") + row.fixture + "'");
        auto status = static_cast<Corvane::ESMPStatus>(Untouched);
        const bool result = read(fixture(row.fixture), status);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(static_cast<int>(status), row.status);
        EXPECT_EQ(parser.getErrorCode(), row.code);
        EXPECT_EQ(parser.getErrorMessage(), row.message);
    }
}

// The reader table of an item list read: readList(text, list, status) -> result. The list
// fixture holds five elements, one without an id and one whose id is no id.
template<class Parser, class ReadList> void runItemListTable(Parser &parser, const char *listFixture, ReadList readList)
{
    std::size_t lastCount = 0;
    runReaderTable(parser,
                   withEnvelopeRows({3, 2, 2, 5},
                                    {
                                        {NoData, false, 4, "", ""},
                                        {"items/no-array.json", false, 4, "", ""},
                                        {listFixture, true, 0, "", ""},
                                    }),
                   [&](const std::string &text, Corvane::ESMPStatus &status) {
                       Corvane::CacheItemsList list;
                       const bool result = readList(text, list, status);
                       lastCount = list.size();
                       return result;
                   });
    EXPECT_EQ(lastCount, 3u) << "the element without an id and the one whose id is no id are skipped";
}

// The record at an index of a list read by a parser that makes Records.
template<class Record> const Record &recordAt(const Corvane::CacheItemsList &list, std::size_t index)
{
    const auto *record = dynamic_cast<const Record *>(list.at(index));
    EXPECT_NE(record, nullptr);
    return *record;
}

// Local time two hours east of UTC without daylight saving, so local date strings are fixed.
inline void useFixedTimeZone()
{
    setenv("TZ", "TST-2", 1);
    tzset();
}

// Allocations of the JSON tree that succeed before the one that fails; -1: none fails.
inline int &jsonAllocationsBeforeFailure()
{
    static int count = -1;
    return count;
}

inline bool &jsonAllocationFailed()
{
    static bool failed = false;
    return failed;
}

inline void *failOneJsonMalloc(size_t size)
{
    int &count = jsonAllocationsBeforeFailure();
    if (count == 0) {
        count = -1;
        jsonAllocationFailed() = true;
        return nullptr;
    }
    if (count > 0)
        --count;
    return std::malloc(size);
}

// Runs the call once with each of its JSON tree allocations failing in turn (one failure per
// run, the later allocations succeed again), until a run completes without reaching a failure.
// The sanitizer build reports what a failure path uses after freeing, frees twice or leaks.
template<class Call>
void withEachJsonAllocationFailing(Call call)
{
    cJSON_Hooks hooks{failOneJsonMalloc, nullptr};
    cJSON_InitHooks(&hooks);
    for (int before = 0; before < 1000; ++before) {
        jsonAllocationsBeforeFailure() = before;
        jsonAllocationFailed() = false;
        call();
        jsonAllocationsBeforeFailure() = -1;
        if (!jsonAllocationFailed())
            break;
    }
    cJSON_InitHooks(nullptr);
}

} // namespace CodecTest
