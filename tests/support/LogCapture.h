#pragma once

#include <easylogging++.h>

#include <mutex>
#include <string>
#include <vector>

// Collects the lines written through the default logger while it is alive, so a test can check
// that a failure was reported with the expected text. One capture at a time.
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
        clear();
        dispatcher()->setEnabled(true);
    }
    ~LogCapture() { el::Helpers::uninstallLogDispatchCallback<Dispatcher>("LogCapture"); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<Line> lines() const
    {
        std::lock_guard<std::mutex> lock(dispatcher()->mutex);
        return dispatcher()->lines;
    }

    // The messages in the order written, of every level or of one.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const Line &line : lines())
            texts.push_back(line.message);
        return texts;
    }
    std::vector<std::string> messages(el::Level level) const
    {
        std::vector<std::string> texts;
        for (const Line &line : lines())
            if (line.level == level)
                texts.push_back(line.message);
        return texts;
    }

    // Whether a line (of that level) contains the text.
    bool contains(el::Level level, const std::string &text) const
    {
        for (const Line &line : lines())
            if (line.level == level && line.message.find(text) != std::string::npos)
                return true;
        return false;
    }
    bool contains(const std::string &text) const
    {
        for (const Line &line : lines())
            if (line.message.find(text) != std::string::npos)
                return true;
        return false;
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(dispatcher()->mutex);
        dispatcher()->lines.clear();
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
