/*
 * Holds the application context and works out the home and configuration folders from it on first
 * request, caching both as text. Every public method takes the one mutex, while homeFolderLocked
 * expects its caller to hold it already. Calling init drops both caches, so the next request
 * derives them again from the new context.
 */
#include "common/utils/PlatformAdapter.h"

#include <easylogging++.h>

#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <mutex>

namespace Corvane {

namespace {

// Guarded, so that a first computation on two threads at once cannot tear the cached texts.
std::mutex s_mutex;
std::string s_appContext = "Corvane/SDK";
std::string s_homeFolder;
std::string s_configFolder;
bool s_initialized = false;

std::string homeFolderLocked()
{
    // An empty result is not kept as an answer: with no home folder defined, each call asks Qt
    // again and logs the error again.
    if (s_homeFolder.empty()) {
        const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::HomeLocation);
        if (!locations.isEmpty())
            s_homeFolder = locations.first().toUtf8().toStdString();
        if (s_homeFolder.empty())
            LOG(ERROR) << "Home directory not defined";
    }
    return s_homeFolder;
}

} // namespace

void PlatformAdapter::init(const std::string &context, bool force)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_initialized && !force) {
        LOG(WARNING) << "PlatformAdapter::init(): already initialized.";
        return;
    }
    s_appContext = context;
    // The configuration folder contains the context, so a text cached under the old one would be
    // stale.
    s_homeFolder.clear();
    s_configFolder.clear();
    s_initialized = true;
}

std::string PlatformAdapter::getAppContext()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_appContext;
}

std::string PlatformAdapter::getHomeFolder()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return homeFolderLocked();
}

std::string PlatformAdapter::getConfigFolder()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_configFolder.empty()) {
        // Calls homeFolderLocked rather than getHomeFolder, which would lock the non-recursive
        // mutex a second time on this thread.
        std::string folder = homeFolderLocked() + "/.config/" + s_appContext;
        std::replace(folder.begin(), folder.end(), '\\', '/');
        s_configFolder = folder;
    }
    return s_configFolder;
}

} // namespace Corvane
