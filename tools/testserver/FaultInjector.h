#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testserver {

// Faults that tests switch on: failures, stalls, dropped uploads and downloads, full answers to ranged
// downloads, maintenance. Thread-safe; stalls end early when the server stops.
class FaultInjector {
public:
    // Which requests a rule applies to: an exact path, or a prefix when the path ends with "*", and
    // optionally only one "action" query value.
    struct RequestMatch {
        std::string path;
        std::string action;
        bool matches(const std::string &requestPath, const std::string &requestAction) const;
    };

    // Answer the next requests with an HTTP status, or with HTTP 200 and an error envelope when only
    // a code is given (a status and a code together give that status with the envelope as body).
    // A body, when given, is sent as it stands instead of the envelope (an empty one too).
    struct FailRule {
        RequestMatch match;
        int count = 1;
        int httpStatus = 0;
        std::string code;
        std::string message;
        std::optional<std::string> body;
        int skip = 0; // matching requests let through before the rule fails any
    };

    struct StallRule {
        RequestMatch match;
        int count = 1;
        double seconds = 0;
    };

    // Add a header to the next answers, as a server that hands out refreshed credentials does.
    struct HeaderRule {
        RequestMatch match;
        int count = 1;
        std::string name;
        std::string value;
    };

    void failNext(const FailRule &rule);
    void stallNext(const StallRule &rule);
    void addHeaderToNext(const HeaderRule &rule);
    // The next upload data requests store only the first bytes of their body, then the
    // connection is closed.
    void dropNextUploads(qint64 afterBytes, int count = 1);
    // The next file downloads send only the first bytes of their body, then the connection is
    // closed.
    void dropNextDownloads(qint64 afterBytes, int count = 1);
    // Ranged downloads get 200 with the whole body; count -1 means until cleared.
    void answerFullInsteadOfPartial(int count);
    void setMaintenance(bool on);
    void clear();

    std::optional<FailRule> takeFailure(const std::string &path, const std::string &action);
    double takeStall(const std::string &path, const std::string &action);
    std::vector<std::pair<std::string, std::string>> takeHeaders(const std::string &path, const std::string &action);
    std::optional<qint64> takeUploadDrop();
    std::optional<qint64> takeDownloadDrop();
    bool takeFullInsteadOfPartial();
    bool maintenance() const;

    // Sleeps for the given time; false when the server stopped meanwhile.
    bool stall(double seconds);
    // How many answers are being held back right now.
    int stalledRequests() const;
    void interrupt();
    void resume();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<FailRule> m_failures;
    std::vector<StallRule> m_stalls;
    std::vector<HeaderRule> m_headers;
    std::vector<qint64> m_uploadDrops;
    std::vector<qint64> m_downloadDrops;
    int m_fullInsteadOfPartial = 0;
    bool m_maintenance = false;
    bool m_interrupted = false;
    int m_stalled = 0;
};

} // namespace testserver
