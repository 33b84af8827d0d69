#include "common/utils/CorLogging.h"

#include "common/utils/FileSystem.h"
#include "common/utils/FileSystemOS.h"

#include <easylogging++.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>

INITIALIZE_EASYLOGGINGPP

namespace {

// Both are set at start-up and then changed only by the roll-out, which the library runs under
// its global lock.
int32_t rollOutLogMaxNum = 0;
// How many backups the next roll-out shifts; unsigned, so a negative count never stops it growing.
uint32_t idx = 0;

thread_local char tmz[8] = {};
// The zone's offset is looked up again only when TZ changes or a minute has passed, not for
// every line: a daylight saving change shows within a minute.
thread_local qint64 tmzCheckedAtMs = 0;
thread_local std::string tmzVariable;

std::string getTimeZone(const el::LogMessage *)
{
    static QElapsedTimer clock;
    static std::once_flag started;
    std::call_once(started, [] { clock.start(); });
    const qint64 nowMs = clock.elapsed();
    const char *variable = std::getenv("TZ");
    const char *zone = variable ? variable : "";
    if (tmz[0] == '\0' || nowMs - tmzCheckedAtMs >= 60000 || tmzVariable != zone) {
        // Whole hours, truncated towards zero: UTC+5:30 reads "GMT +5".
        const int hours = QDateTime::currentDateTime().offsetFromUtc() / 3600;
        std::snprintf(tmz, sizeof(tmz), "GMT %+2d", hours);
        tmzCheckedAtMs = nowMs;
        tmzVariable = zone;
    }
    return tmz;
}

QString backupName(const QString &dir, const QString &base, int64_t number, const QString &suffix)
{
    return dir + base + QLatin1Char('_') + QString::number(number) + QLatin1Char('.') + suffix;
}

// Runs inside the library's write, before it empties the file: it must not log.
void rolloutHandler(const char *fileName, std::size_t)
{
    if (rollOutLogMaxNum == 0)
        return;

    const QString logFile = QString::fromUtf8(fileName);
    const QFileInfo info(logFile);
    const QString dir = info.absolutePath() + QLatin1Char('/');
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix();

    // Failures are ignored on purpose: a missing backup is skipped and logging goes on. The
    // backups move up by a rename: copying them would write megabytes while every logging
    // thread waits on the library's lock.
    for (int64_t i = idx; i >= 1; --i) {
        const QString from = backupName(dir, base, i, suffix);
        const QString to = backupName(dir, base, i + 1, suffix);
        QFile::remove(to);
        QFile::rename(from, to);
    }
    const QString newest = backupName(dir, base, 1, suffix);
    QFile::remove(newest);
    // Copied, not moved: the library still holds the name and empties the file after we return.
    QFile::copy(logFile, newest);

    if (idx < static_cast<uint32_t>(rollOutLogMaxNum) - 1u)
        ++idx;
}

} // namespace

void CorLogging::init(const std::string &logFilePath)
{
    // The log names the user's files: it is made for the user alone before the library opens
    // it (its backups are copies that keep the mode).
    const size_t slash = logFilePath.rfind('/');
    if (slash != std::string::npos && slash > 0)
        Corvane::FileSystem::createPrivateFolder(logFilePath.substr(0, slash));
    const int descriptor = ::open(logFilePath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        const Corvane::PathEntry log = Corvane::FileSystemOS::readOpenEntry(descriptor);
        if (log.kind == Corvane::PathEntry::File && log.mode != 0600)
            ::fchmod(descriptor, 0600);
        ::close(descriptor);
    }
    el::Configurations configuration;
    el::Loggers::addFlag(el::LoggingFlag::StrictLogFileSizeCheck);
    el::Helpers::installCustomFormatSpecifier(el::CustomFormatSpecifier("%tzone", getTimeZone));
    configuration.setGlobally(el::ConfigurationType::Enabled, "true");
    configuration.setGlobally(el::ConfigurationType::ToFile, "true");
    configuration.setGlobally(el::ConfigurationType::ToStandardOutput, "false");
    configuration.setGlobally(el::ConfigurationType::Format, "%datetime %tzone [%level] %msg");
    configuration.setGlobally(el::ConfigurationType::Filename, logFilePath);
    el::Loggers::reconfigureAllLoggers(configuration);
    el::Helpers::installPreRollOutCallback(rolloutHandler);
    rollOutLogMaxNum = 1;
    idx = 0;
}

void CorLogging::setMaxLogFileSize(uint32_t sizeInBytes)
{
    el::Loggers::reconfigureAllLoggers(el::ConfigurationType::MaxLogFileSize, std::to_string(sizeInBytes));
}

void CorLogging::setRollOutLogFileNumber(int32_t count)
{
    rollOutLogMaxNum = count;
}

void CorLogging::setLogsToStdOut(bool enabled)
{
    el::Loggers::reconfigureAllLoggers(el::ConfigurationType::ToStandardOutput, enabled ? "true" : "false");
}
