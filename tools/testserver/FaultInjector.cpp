/*
 * Keeps the faults that tests have ordered and hands them out to requests. Adding calls queue
 * rules with a use count, and the take calls consume one use and drop a rule when its count runs
 * out; maintenance is a plain switch that stays until changed. One mutex guards all of this, so
 * controls and requests may run on different threads. Stalling is split in two: takeStall yields
 * the seconds, and stall waits them out on a condition variable that interrupt can wake.
 */
#include "tools/testserver/FaultInjector.h"

#include <chrono>

namespace testserver {

bool FaultInjector::RequestMatch::matches(const std::string &requestPath, const std::string &requestAction) const
{
    if (!action.empty() && action != requestAction)
        return false;
    if (!path.empty() && path.back() == '*')
        return requestPath.compare(0, path.size() - 1, path, 0, path.size() - 1) == 0;
    return path == requestPath;
}

void FaultInjector::failNext(const FailRule &rule)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The take calls decrement before they compare, so a rule stored with a count of 0 would still
    // be used once.
    if (rule.count > 0)
        m_failures.push_back(rule);
}

void FaultInjector::stallNext(const StallRule &rule)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (rule.count > 0)
        m_stalls.push_back(rule);
}

void FaultInjector::addHeaderToNext(const HeaderRule &rule)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (rule.count > 0)
        m_headers.push_back(rule);
}

void FaultInjector::dropNextUploads(qint64 afterBytes, int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Each drop is its own entry: 100 bytes with count 3 queues 100 three times. A count of 0 or
    // less queues nothing.
    for (int i = 0; i < count; ++i)
        m_uploadDrops.push_back(afterBytes);
}

void FaultInjector::dropNextDownloads(qint64 afterBytes, int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < count; ++i)
        m_downloadDrops.push_back(afterBytes);
}

void FaultInjector::answerFullInsteadOfPartial(int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces the former count instead of adding to it. A negative value is never decremented and
    // holds until it is set again or cleared.
    m_fullInsteadOfPartial = count;
}

void FaultInjector::setMaintenance(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_maintenance = on;
}

// Resets the faults but not the interrupt flag or the stalls in progress, which wait out their
// time.
void FaultInjector::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failures.clear();
    m_stalls.clear();
    m_headers.clear();
    m_uploadDrops.clear();
    m_downloadDrops.clear();
    m_fullInsteadOfPartial = 0;
    m_maintenance = false;
}

std::optional<FaultInjector::FailRule> FaultInjector::takeFailure(const std::string &path, const std::string &action)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
        if (!it->match.matches(path, action))
            continue;
        // A skipped request uses up one skip and goes on to later rules, which may still fail it.
        // With skip 2 and count 1, the first two matching requests pass this rule and the third
        // one fails.
        if (it->skip > 0) {
            --it->skip;
            continue;
        }
        // Copied before the erase, which destroys the stored rule.
        FailRule rule = *it;
        if (--it->count <= 0)
            m_failures.erase(it);
        return rule;
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> FaultInjector::takeHeaders(const std::string &path,
                                                                           const std::string &action)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::pair<std::string, std::string>> headers;
    for (auto it = m_headers.begin(); it != m_headers.end();) {
        if (!it->match.matches(path, action)) {
            ++it;
            continue;
        }
        headers.emplace_back(it->name, it->value);
        // Unlike failures and stalls, all matching rules apply to one request, so the loop goes on
        // after an erase and needs the iterator that erase returns.
        it = --it->count <= 0 ? m_headers.erase(it) : it + 1;
    }
    return headers;
}

// Returns the time of the first matching rule without waiting; 0 means no stall, as rules carry a
// positive time.
double FaultInjector::takeStall(const std::string &path, const std::string &action)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_stalls.begin(); it != m_stalls.end(); ++it) {
        if (!it->match.matches(path, action))
            continue;
        const double seconds = it->seconds;
        if (--it->count <= 0)
            m_stalls.erase(it);
        return seconds;
    }
    return 0;
}

// Drops match no path: whichever upload asks first gets the oldest entry.
std::optional<qint64> FaultInjector::takeUploadDrop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_uploadDrops.empty())
        return std::nullopt;
    const qint64 bytes = m_uploadDrops.front();
    m_uploadDrops.erase(m_uploadDrops.begin());
    return bytes;
}

std::optional<qint64> FaultInjector::takeDownloadDrop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_downloadDrops.empty())
        return std::nullopt;
    const qint64 bytes = m_downloadDrops.front();
    m_downloadDrops.erase(m_downloadDrops.begin());
    return bytes;
}

bool FaultInjector::takeFullInsteadOfPartial()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fullInsteadOfPartial == 0)
        return false;
    if (m_fullInsteadOfPartial > 0)
        --m_fullInsteadOfPartial;
    return true;
}

bool FaultInjector::maintenance() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_maintenance;
}

bool FaultInjector::stall(double seconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto duration = std::chrono::duration<double>(seconds);
    ++m_stalled;
    // The wait releases the mutex, so other requests and interrupt can proceed. The predicate
    // ignores spurious wakeups and ends the wait at once if the flag was already set. The result
    // is true when the full time has passed.
    const bool interrupted = m_wake.wait_for(lock, duration, [this] { return m_interrupted; });
    --m_stalled;
    return !interrupted;
}

int FaultInjector::stalledRequests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stalled;
}

// The flag stays set, so later stalls also return at once until resume is called.
void FaultInjector::interrupt()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_interrupted = true;
    }
    // Notified after the lock is released, so woken threads do not run straight into a held mutex.
    // All are woken because several requests may be stalled.
    m_wake.notify_all();
}

// Call it once the interrupted stalls have returned. A woken thread checks the flag again under
// the mutex, and if it is already reset the thread waits out the rest of its time.
void FaultInjector::resume()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_interrupted = false;
}

} // namespace testserver
