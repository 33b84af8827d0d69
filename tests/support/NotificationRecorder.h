#pragma once

#include "common/event/EventSender.h"
#include "common/event/HistoryEvent.h"
#include "common/event/SyncProcessNotificationManager.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

// Everything that reaches a notification manager, in the order posted, one line per call:
//   status N              changes a;b;            start SOURCE          end SOURCE
//   source SOURCE V T     item ID TYPE NAME       reconcile SOURCE A/B  updates SOURCE A/B
//   excluded [NAME] [ID] REASON ACTIVITY FOLDER   transport SIZE TYPE ID NAME
//   history OPERATION GUID result RESULT[ folder]
// Calls may come from any thread. Copies share what they record, so one copy can be handed to
// the code under test (which takes its manager over) while the test reads another.
class NotificationRecorder : public Corvane::SyncProcessNotificationManager
{
public:
    struct Transport
    {
        int64_t size = 0;
        int type = 0;
        std::string id;
        std::string name;
        bool operator==(const Transport &other) const
        {
            return std::tie(size, type, id, name) == std::tie(other.size, other.type, other.id, other.name);
        }
        friend std::ostream &operator<<(std::ostream &out, const Transport &transport)
        {
            return out << "{" << transport.size << ", " << transport.type << ", " << transport.id << ", "
                       << transport.name << "}";
        }
    };

    NotificationRecorder()
        : m_state(std::make_shared<State>())
    {}

    // Called with each history event on the posting thread, before it is recorded.
    void setOnHistory(std::function<void(const Corvane::HistoryEvent &)> onHistory)
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->onHistory = std::move(onHistory);
    }

    // Every line, kind first.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> result;
        std::lock_guard<std::mutex> lock(m_state->mutex);
        for (const Call &call : m_state->calls)
            result.push_back(call.kind + " " + call.fields);
        return result;
    }
    // The lines of one kind, without the kind.
    std::vector<std::string> lines(const std::string &kind) const
    {
        std::vector<std::string> result;
        std::lock_guard<std::mutex> lock(m_state->mutex);
        for (const Call &call : m_state->calls)
            if (call.kind == kind)
                result.push_back(call.fields);
        return result;
    }
    // The lines of those kinds, kind first.
    std::vector<std::string> linesOf(const std::vector<std::string> &kinds) const
    {
        std::vector<std::string> result;
        std::lock_guard<std::mutex> lock(m_state->mutex);
        for (const Call &call : m_state->calls)
            if (std::find(kinds.begin(), kinds.end(), call.kind) != kinds.end())
                result.push_back(call.kind + " " + call.fields);
        return result;
    }
    std::vector<Corvane::HistoryEvent> history() const
    {
        std::vector<Corvane::HistoryEvent> result;
        std::lock_guard<std::mutex> lock(m_state->mutex);
        for (const Call &call : m_state->calls)
            if (call.history)
                result.push_back(*call.history);
        return result;
    }
    std::vector<Transport> transports() const
    {
        std::vector<Transport> result;
        std::lock_guard<std::mutex> lock(m_state->mutex);
        for (const Call &call : m_state->calls)
            if (call.transport)
                result.push_back(*call.transport);
        return result;
    }
    std::vector<int64_t> transportSizes() const
    {
        std::vector<int64_t> sizes;
        for (const Transport &transport : transports())
            sizes.push_back(transport.size);
        return sizes;
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->calls.clear();
    }
    // Forgets the lines of one kind only.
    void clear(const std::string &kind)
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        std::vector<Call> kept;
        for (Call &call : m_state->calls)
            if (call.kind != kind)
                kept.push_back(std::move(call));
        m_state->calls = std::move(kept);
    }

    void postSyncProcessNotification(int status) override { record("status", status); }
    void postSyncProcessSourceChangesNotification(const std::vector<std::string> &changes) override
    {
        std::string joined;
        for (const std::string &change : changes)
            joined += change + ";";
        record("changes", joined);
    }
    void postSyncProcessSourceStartNotification(const std::string &source) override { record("start", source); }
    void postSyncProcessSourceEndNotification(const std::string &source) override { record("end", source); }
    void postSyncSourceNotification(const std::string &source, int64_t value, int type) override
    {
        record("source", source, value, type);
    }
    void postSyncItemNotification(const std::string &id, int type, const std::string &name) override
    {
        record("item", id, type, name);
    }
    void postSyncProcessSourceReconcileNotification(const std::string &source, int64_t first, int64_t second) override
    {
        record("reconcile", source, std::to_string(first) + "/" + std::to_string(second));
    }
    void postSyncProcessSourceGettingUpdatesNotification(const std::string &source, int64_t processed,
                                                         int64_t total) override
    {
        record("updates", source, std::to_string(processed) + "/" + std::to_string(total));
    }
    void postSyncItemExcludedNotification(const Corvane::ExcludedItemInfo &info) override
    {
        record("excluded", "[" + info.itemName + "]", "[" + info.itemId + "]", int(info.reason), info.activityType,
               info.isFolder);
    }
    void postTransportInfo(int64_t size, int type, const std::string &id, const std::string &name) override
    {
        Call call = callOf("transport", size, type, id, name);
        call.transport = Transport{size, type, id, name};
        add(std::move(call));
    }
    void postHistoryEvent(const Corvane::HistoryEvent &event) override
    {
        std::function<void(const Corvane::HistoryEvent &)> onHistory;
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            onHistory = m_state->onHistory;
        }
        if (onHistory)
            onHistory(event);
        Call call = callOf("history", int(event.getOperation()), event.getGuid(), "result", int(event.getResult()));
        if (event.isFolder())
            call.fields += " folder";
        call.history = event;
        add(std::move(call));
    }

private:
    struct Call
    {
        std::string kind;
        std::string fields;
        std::optional<Corvane::HistoryEvent> history;
        std::optional<Transport> transport;
    };
    struct State
    {
        std::mutex mutex;
        std::vector<Call> calls;
        std::function<void(const Corvane::HistoryEvent &)> onHistory;
    };

    template<class First, class... Rest>
    static Call callOf(const std::string &kind, const First &first, const Rest &...rest)
    {
        std::ostringstream fields;
        fields << first;
        ((fields << ' ' << rest), ...);
        return Call{kind, fields.str(), std::nullopt, std::nullopt};
    }
    template<class... Fields>
    void record(const std::string &kind, const Fields &...fields)
    {
        add(callOf(kind, fields...));
    }
    void add(Call call)
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->calls.push_back(std::move(call));
    }

    std::shared_ptr<State> m_state;
};

// An event sender whose every event reaches its own recorder; it is that recorder, so a test
// reads what was sent from the sender itself.
class RecordingEventSender : public NotificationRecorder, public EventSender
{
public:
    explicit RecordingEventSender(const std::string &sourceName = "FileSystem")
        : EventSender(sourceName, std::make_shared<NotificationRecorder>(static_cast<NotificationRecorder &>(*this)))
    {}
};
