#pragma once

#include <string>

class ClientConfig;

// Packs the logs folder with a summary of user and device into one zip and uploads it to the
// server's client-log endpoint. Synchronous: meant for a worker thread.
class LogSender
{
public:
    LogSender(ClientConfig &config, std::string logsFolder);

    std::string createLogHeader() const;
    // True exactly when the server accepted the upload; the summary and the archive are gone
    // afterwards whatever the outcome.
    bool sendLog();

private:
    ClientConfig &m_config;
    std::string m_logsFolder;
};
