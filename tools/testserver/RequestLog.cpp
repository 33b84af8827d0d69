/*
 * Numbers requests in the order add runs and returns copies of them; add, entries and clear share
 * one mutex. clear leaves the counter running, so a sequence number noted before it still works as
 * afterSequence.
 */
#include "tools/testserver/RequestLog.h"

namespace testserver {

RequestLog::RequestLog(size_t capacity)
    : m_capacity(capacity)
{
}

void RequestLog::add(RequestLogEntry entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    entry.sequence = m_nextSequence++;
    m_entries.push_back(std::move(entry));
    // With a capacity of 0 even the new entry goes at once.
    while (m_entries.size() > m_capacity)
        m_entries.pop_front();
}

std::vector<RequestLogEntry> RequestLog::entries(qint64 afterSequence) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<RequestLogEntry> result;
    for (const RequestLogEntry &entry : m_entries)
        if (entry.sequence > afterSequence)
            result.push_back(entry);
    return result;
}

void RequestLog::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

} // namespace testserver
