#include "common/spdm/DeviceManagementNode.h"

#include "common/utils/FileSystem.h"
#include "common/utils/FileSystemOS.h"
#include "common/utils/PlatformAdapter.h"

#include <easylogging++.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace Corvane {

namespace {

std::string errorText(int error)
{
    return std::strerror(error);
}

// Joins configuration-relative path parts into "/a/b/c", dropping empty and "." components.
// A ".." component would lead out of the configuration folder: the result is then empty.
std::string relativeNodePath(const std::string &context, const std::string &name)
{
    std::string result;
    for (const std::string &part : {context, name}) {
        size_t start = 0;
        while (start <= part.size()) {
            size_t end = part.find('/', start);
            if (end == std::string::npos)
                end = part.size();
            const std::string component = part.substr(start, end - start);
            if (component == "..")
                return std::string();
            if (!component.empty() && component != ".")
                result += "/" + component;
            start = end + 1;
        }
    }
    return result;
}

bool isFolder(const std::string &path)
{
    return FileSystemOS::readEntry(path, true).kind == PathEntry::Folder;
}

// Creates every missing folder of an absolute path with mode 0700; an existing component that
// is not a folder (or a link to one) fails.
bool makeFolders(const std::string &folder, int &error)
{
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = folder.find('/', pos + 1);
        const std::string prefix = folder.substr(0, pos);
        if (prefix.empty() || prefix.back() == '/')
            continue;
        if (mkdir(prefix.c_str(), 0700) == 0)
            continue;
        if (errno != EEXIST) {
            error = errno;
            return false;
        }
        if (!isFolder(prefix)) {
            error = ENOTDIR;
            return false;
        }
    }
    return true;
}

std::string upToFirstNul(const std::string &text)
{
    return text.substr(0, text.find('\0'));
}

std::string trimmed(const std::string &text, char c)
{
    const size_t begin = text.find_first_not_of(c);
    if (begin == std::string::npos)
        return std::string();
    return text.substr(begin, text.find_last_not_of(c) - begin + 1);
}

// One line of the file, its line feed included when it has one.
void parseLine(std::string line, std::map<std::string, std::string> &properties)
{
    line = upToFirstNul(line);
    const size_t equals = line.find('=');
    if (equals == std::string::npos)
        return;
    const std::string key = trimmed(line.substr(0, equals), ' ');
    // Blanks go before line feeds, so trailing blanks survive on a line that ends with one.
    const std::string value = trimmed(trimmed(line.substr(equals + 1), ' '), '\n');
    properties[key] = value;
}

} // namespace

DeviceManagementNode::DeviceManagementNode(const std::string &context, const std::string &name)
    : ManagementNode(context, name)
{
    initialize();
}

DeviceManagementNode::DeviceManagementNode(const std::string &fullName)
    : ManagementNode(fullName)
{
    initialize();
}

void DeviceManagementNode::initialize()
{
    // A node without any path component (such as a full name without '/') would address the
    // configuration folder itself; it reads and writes nothing.
    const std::string relative = relativeNodePath(getContext(), getName());
    if (!relative.empty())
        m_folder = cleanMultipleSlashes(configPath() + relative);
    load();
}

DeviceManagementNode::~DeviceManagementNode()
{
    bool modified;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        modified = m_modified;
    }
    if (modified)
        write();
}

// Asked of the platform each time: a copy kept here would outlive a new home folder (a new
// configuration context), and every node would then go on writing under the old one.
std::string DeviceManagementNode::configPath()
{
    return PlatformAdapter::getHomeFolder() + "/.config";
}

std::string DeviceManagementNode::configFile()
{
    return "config.ini";
}

std::string DeviceManagementNode::cleanMultipleSlashes(const std::string &path)
{
    std::string result;
    result.reserve(path.size());
    for (char c : path) {
        if (c == '/' && !result.empty() && result.back() == '/')
            continue;
        result.push_back(c);
    }
    return result;
}

std::string DeviceManagementNode::nodeFolder() const
{
    return m_folder;
}

bool DeviceManagementNode::update(bool read)
{
    if (read) {
        load();
        return true;
    }
    return write();
}

void DeviceManagementNode::load()
{
    // A missing folder leaves the properties as they were (empty for a new node).
    if (m_folder.empty() || !isFolder(m_folder))
        return;

    std::lock_guard<std::mutex> lock(m_lock);
    m_properties.clear();
    FILE *file = std::fopen((m_folder + "/" + configFile()).c_str(), "re");
    if (!file)
        return;
    std::string line;
    char buffer[8192];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        for (size_t i = 0; i < count; ++i) {
            line.push_back(buffer[i]);
            if (buffer[i] == '\n') {
                parseLine(line, m_properties);
                line.clear();
            }
        }
    }
    if (!line.empty())
        parseLine(line, m_properties);
    std::fclose(file);
}

bool DeviceManagementNode::write()
{
    std::lock_guard<std::mutex> lock(m_lock);
    const std::string fullName = createFullName();
    if (m_folder.empty()) {
        LOG(ERROR) << "update" << ": node " << fullName << " has no valid path, nothing written";
        return false;
    }

    int error = 0;
    if (!makeFolders(m_folder, error)) {
        LOG(ERROR) << "update" << ": cannot create the folder of node " << fullName << ": " << errorText(error);
        return false;
    }

    std::string content;
    for (const auto &[key, value] : m_properties)
        content += upToFirstNul(key) + " = " + upToFirstNul(value) + "\n";

    // The temporary file has a name of its own for every writer: two writers of one node (the
    // engine and the tray application) never share a half-written one.
    const std::string target = m_folder + "/" + configFile();
    if (!FileSystemOS::writeFileAtomically(target, content, 0600)) {
        LOG(ERROR) << "update" << ": cannot write node " << fullName << ", the previous file is kept: "
                   << errorText(errno);
        return false;
    }
    m_modified = false;
    return true;
}

int DeviceManagementNode::getChildrenMaxCount() const
{
    return int(getChildrenNames().size());
}

std::vector<std::string> DeviceManagementNode::getChildrenNames() const
{
    std::vector<std::string> names;
    if (m_folder.empty())
        return names;
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<PathEntry> entries;
    std::vector<std::string> unreadable;
    int error = 0;
    FileSystemOS::readDirectory(m_folder, entries, unreadable, error);
    // Links are followed: a link to a folder counts as a folder.
    for (PathEntry &entry : entries) {
        if (entry.kind == PathEntry::Folder)
            names.push_back(std::move(entry.name));
    }
    return names;
}

std::string DeviceManagementNode::readPropertyValue(const std::string &key) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_properties.find(key);
    return it == m_properties.end() ? std::string() : it->second;
}

void DeviceManagementNode::setPropertyValue(const std::string &key, const std::string &value)
{
    // The file has no escaping: a line feed in a value would smuggle in further keys on reading.
    if (key.empty() || key.find_first_of("=\n") != std::string::npos || value.find('\n') != std::string::npos) {
        LOG(ERROR) << "setPropertyValue" << ": refused a key or value that the file cannot hold, key '"
                   << upToFirstNul(key).substr(0, key.find('\n')) << "' of node " << createFullName();
        return;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_properties[key] = value;
    m_modified = true;
}

int DeviceManagementNode::deletePropertyNode(const std::string &name)
{
    if (name.empty())
        return 0;
    if (m_folder.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return 1;
    const std::string path = cleanMultipleSlashes(m_folder + "/" + name);
    return FileSystem::removeDir(path) ? 0 : 1;
}

std::map<std::string, std::string> DeviceManagementNode::readAllProperties() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_properties;
}

std::unique_ptr<ConfigurationNode> DeviceManagementNode::clone() const
{
    // Made afresh, so it holds what is on disk, not what was set here and not yet written.
    auto copy = std::make_unique<DeviceManagementNode>(getContext(), getName());
    for (int i = 0; i < getChildrenCount(); ++i)
        copy->adoptChild(getChild(i));
    return copy;
}

bool DeviceManagementNode::exists() const
{
    if (m_folder.empty())
        return false;
    FILE *file = FileSystem::fileOpen(m_folder + "/" + configFile(), "r");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

} // namespace Corvane
