#pragma once

#include <easylogging++.h>

#include <mutex>
#include <string>
#include <vector>

// Collects the lines written through the default logger while it is alive, so a test can check
// that a failure was reported with the expected text.
class LogCapture
{
public:
    struct Line
    {
        el::Level level;
        std::string message;
    };

    LogCapture()
    {
        el::Helpers::installLogDispatchCallback<Dispatcher>("LogCapture");
        dispatcher()->lines.clear();
        dispatcher()->setEnabled(true);
    }
    ~LogCapture() { el::Helpers::uninstallLogDispatchCallback<Dispatcher>("LogCapture"); }

    std::vector<Line> lines() const
    {
        std::lock_guard<std::mutex> lock(dispatcher()->mutex);
        return dispatcher()->lines;
    }

    // Whether a line of that level contains the text.
    bool contains(el::Level level, const std::string &text) const
    {
        for (const Line &line : lines())
            if (line.level == level && line.message.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    class Dispatcher : public el::LogDispatchCallback
    {
    public:
        std::mutex mutex;
        std::vector<Line> lines;

    protected:
        void handle(const el::LogDispatchData *data) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back({data->logMessage()->level(), data->logMessage()->message()});
        }
    };

    static Dispatcher *dispatcher() { return el::Helpers::logDispatchCallback<Dispatcher>("LogCapture"); }
};
