// A node's "config.ini" with any content: reading it never crashes, and what was read, written
// back and read again is the same (a key or value the format cannot hold is refused, not bent).

#include "FuzzSupport.h"

#include "common/spdm/DeviceManagementNode.h"

#include <QDir>
#include <QFile>

#include <map>
#include <string>

using Corvane::DeviceManagementNode;

namespace {

// Says which pairs the round trip may be expected to bring back. A line break ends an entry and
// the first '=' ends its key, so the key "a=b" is left out of the expectation while the value
// "b=c" under the key "a" stays in.
bool storable(const std::string &key, const std::string &value)
{
    return !key.empty() && key.find('=') == std::string::npos && key.find('\n') == std::string::npos
           && value.find('\n') == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (fuzz::prepareProcess(), true);
    (void)ready;
    // Made once, on the first input, after HOME has been moved by the line above. The folder has
    // to exist because QFile creates a file but not the folders above it.
    static const std::string folder = [] {
        const DeviceManagementNode node("fuzz", "read");
        const std::string made = node.nodeFolder();
        fuzz::check(!made.empty() && QDir().mkpath(QString::fromStdString(made)), "the node's folder is made");
        return made;
    }();

    QFile file(QString::fromStdString(folder + "/" + DeviceManagementNode::configFile()));
    fuzz::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the file is written");
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    std::map<std::string, std::string> read;
    {
        const DeviceManagementNode node("fuzz", "read");
        read = node.readAllProperties();
    }
    std::map<std::string, std::string> kept;
    {
        // One process runs many inputs, so the properties written for the previous one have to go
        // first, or they would turn up in the comparison.
        QDir(QString::fromStdString(DeviceManagementNode("fuzz", "written").nodeFolder())).removeRecursively();
        DeviceManagementNode node("fuzz", "written");
        for (const auto &[key, value] : read) {
            node.setPropertyValue(key, value);
            // The node is handed the pair either way; one that cannot be stored must simply be
            // absent later.
            if (storable(key, value))
                kept[key] = value;
        }
        node.update(false);
    }
    // A new object holds none of the values set above, so the comparison rests on what update()
    // left behind.
    const DeviceManagementNode again("fuzz", "written");
    fuzz::check(again.readAllProperties() == kept, "what was read reads the same after a write");
    return 0;
}
