#pragma once

#include "tools/testserver/RequestLogEntry.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace testserver {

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
