#pragma once

#include <cstdint>
#include <string>

// Configures the process's easylogging++ loggers once at start-up: one file, the line format with
// the time-zone field, the size cap and numbered backups that keep the newest full logs.
class CorLogging
{
public:
    // Sets every logger to write only to the given file and resets the backup count to 1, so the
    // count must be set after this call.
    static void init(const std::string &logFilePath);

    static void setMaxLogFileSize(uint32_t sizeInBytes);

    // 0 keeps no backup; N keeps "_1" (newest) to "_N" (oldest).
    static void setRollOutLogFileNumber(int32_t count);

    static void setLogsToStdOut(bool enabled);
};
