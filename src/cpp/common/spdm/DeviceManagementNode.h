#pragma once

#include "common/spdm/ManagementNode.h"

#include <mutex>

namespace Corvane {

// A configuration node stored on disk at <configuration folder>/<context>/<name>/config.ini as
// lines "key = value\n" in byte order of the keys. The node loads its file when it is made and
// writes the whole map back when it is released after a change.
//
// Files are addressed by absolute paths: the process's working folder is never changed, so
// node operations of different threads do not disturb each other or anyone's relative paths.
class DeviceManagementNode : public ManagementNode
{
public:
    DeviceManagementNode(const std::string &context, const std::string &name);
    explicit DeviceManagementNode(const std::string &fullName);
    // Writes the file when a property was set since the node was loaded or last written.
    ~DeviceManagementNode() override;

    int getChildrenMaxCount() const override;
    std::vector<std::string> getChildrenNames() const override;
    std::string readPropertyValue(const std::string &key) const override;
    // A key that is empty or holds '=' or a line feed, or a value that holds a line feed, cannot
    // be stored in the file format; such a change is refused and logged.
    void setPropertyValue(const std::string &key, const std::string &value) override;
    int deletePropertyNode(const std::string &name) override;
    std::map<std::string, std::string> readAllProperties() const override;
    std::unique_ptr<ConfigurationNode> clone() const override;
    bool exists() const override;

    // read: loads the file into the map. Otherwise writes the map through a temporary file beside
    // "config.ini" and a rename, creating missing folders with mode 0700; any failure is logged
    // and leaves the previous file as it was. Returns false on failure.
    bool update(bool read);

    // The node's folder as an absolute path; empty for a node without a usable path.
    std::string nodeFolder() const;

    // The configuration folder (home folder + "/.config"), as the platform finds it now.
    static std::string configPath();
    // "config.ini".
    static std::string configFile();
    static std::string cleanMultipleSlashes(const std::string &path);

private:
    void initialize();
    void load();
    bool write();

    std::string m_folder;
    mutable std::mutex m_lock;
    std::map<std::string, std::string> m_properties;
    bool m_modified = false;
};

} // namespace Corvane
