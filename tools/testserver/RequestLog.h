#pragma once

#include <QtGlobal>

#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace testserver {

struct RequestLogEntry {
    qint64 sequence = 0;
    qint64 time = 0;
    int port = 0;
    std::string method;
    std::string path;
    std::string action;
    std::string query; // as received, without the "validationkey" parameter
    bool hasValidationKey = false;
    bool validationKeyLast = false;
    std::vector<std::pair<std::string, std::string>> headers;
    qint64 bodyLength = 0;
    std::string jsonBody; // the body when it is JSON (and not too large)
    int status = 0;
};

// The requests the server answered, for tests to inspect; the oldest go once the log is full.
class RequestLog {
public:
    explicit RequestLog(size_t capacity = 100000);

    void add(RequestLogEntry entry);
    std::vector<RequestLogEntry> entries(qint64 afterSequence = 0) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::deque<RequestLogEntry> m_entries;
    size_t m_capacity;
    qint64 m_nextSequence = 1;
};

} // namespace testserver
