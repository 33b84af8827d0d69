#pragma once

#include "common/spdm/iteratorCallbackAbstract.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Corvane {

// A locked map of free string properties with typed accessors. Every getter writes its error
// flag: true when the key is absent (or, for lists, the text is not JSON).
class CustomConfig
{
public:
    CustomConfig() = default;
    CustomConfig(const CustomConfig &) = delete;
    CustomConfig &operator=(const CustomConfig &) = delete;
    virtual ~CustomConfig();

    virtual void setProperty(const std::string &key, const std::string &value);
    void setIntProperty(const std::string &key, int32_t value);
    void setLongProperty(const std::string &key, int64_t value);
    void setLongLongProperty(const std::string &key, int64_t value);
    // "1" or "0".
    void setBoolProperty(const std::string &key, bool value);
    // A compact JSON array of strings.
    void setVectorProperty(const std::string &key, const std::vector<std::string> &values);

    std::string getProperty(const std::string &key) const;
    // Read as strtol reads: leading digits, 0 without any; -1 when absent.
    int32_t getIntProperty(const std::string &key, bool &error) const;
    int64_t getLongProperty(const std::string &key, bool &error) const;
    int64_t getLongLongProperty(const std::string &key, bool &error) const;
    // False exactly for "0" and "false" in any letter case; false when absent.
    bool getBoolProperty(const std::string &key, bool &error) const;
    std::vector<std::string> getVectorProperty(const std::string &key, bool &error) const;

    bool removeProperty(const std::string &key);
    // Replaces the whole map by a copy of the other's.
    void assign(const CustomConfig &other);
    // The callback runs under this object's lock and must not call back into it.
    void applyCallbackToStringMapItems(iteratorCallbackAbstract &callback) const;

private:
    bool lookup(const std::string &key, std::string &value) const;
    int64_t getNumber(const std::string &key, bool &error) const;

    mutable std::mutex m_lock;
    std::map<std::string, std::string> m_properties;
};

} // namespace Corvane
