/*
 * Keeps string properties in a map behind a mutex and converts typed values to and from text. The
 * typed setters turn their value into text and end in setProperty; the typed getters take a copy
 * through lookup, which holds the lock just for the copying, and parse it without the lock. The
 * mutex is not recursive, so code that holds it must not call setProperty or lookup. Stored text
 * carries no type, so what one setter wrote can be read by another type's getter.
 */
#include "common/spdm/CustomConfig.h"

#include "common/base/cJSON.h"
#include "common/utils/StringsUtils.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace Corvane {

CustomConfig::~CustomConfig() = default;

void CustomConfig::setProperty(const std::string &key, const std::string &value)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_properties[key] = value;
}

void CustomConfig::setIntProperty(const std::string &key, int32_t value)
{
    setProperty(key, std::to_string(value));
}

void CustomConfig::setLongProperty(const std::string &key, int64_t value)
{
    setProperty(key, std::to_string(value));
}

void CustomConfig::setLongLongProperty(const std::string &key, int64_t value)
{
    setProperty(key, std::to_string(value));
}

void CustomConfig::setBoolProperty(const std::string &key, bool value)
{
    setProperty(key, value ? "1" : "0");
}

void CustomConfig::setVectorProperty(const std::string &key, const std::vector<std::string> &values)
{
    cJSON *array = cJSON_CreateArray();
    for (const std::string &value : values)
        cJSON_AddItemToArray(array, cJSON_CreateString(value.c_str()));
    const std::string text = array ? StringsUtils::jsonToStdString(array) : std::string();
    cJSON_Delete(array);
    // Without an array or with empty output, "[]" is stored, which getVectorProperty reads as an
    // empty list without an error.
    setProperty(key, text.empty() ? "[]" : text);
}

// Leaves value untouched when the key is absent, which is how getProperty comes to return empty
// text.
bool CustomConfig::lookup(const std::string &key, std::string &value) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_properties.find(key);
    if (it == m_properties.end())
        return false;
    value = it->second;
    return true;
}

std::string CustomConfig::getProperty(const std::string &key) const
{
    std::string value;
    lookup(key, value);
    return value;
}

// Absence is the one error reported: "abc" gives 0 and "12abc" gives 12, both with error false. A
// stored "-1" looks like the absent result, so callers must check the flag.
int64_t CustomConfig::getNumber(const std::string &key, bool &error) const
{
    std::string text;
    error = !lookup(key, text);
    if (error)
        return -1;
    // Out-of-range texts saturate, as strtoll does.
    return std::strtoll(text.c_str(), nullptr, 10);
}

int32_t CustomConfig::getIntProperty(const std::string &key, bool &error) const
{
    const int64_t value = getNumber(key, error);
    // Clamped rather than cut to 32 bits: "3000000000" gives 2147483647, with error still false.
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

int64_t CustomConfig::getLongProperty(const std::string &key, bool &error) const
{
    return getNumber(key, error);
}

int64_t CustomConfig::getLongLongProperty(const std::string &key, bool &error) const
{
    return getNumber(key, error);
}

bool CustomConfig::getBoolProperty(const std::string &key, bool &error) const
{
    std::string text;
    error = !lookup(key, text);
    if (error)
        return false;
    // Lowers the local copy, so a stored "False" reads as false but stays as written. Empty text
    // counts as true.
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text != "0" && text != "false";
}

std::vector<std::string> CustomConfig::getVectorProperty(const std::string &key, bool &error) const
{
    std::vector<std::string> values;
    std::string text;
    error = !lookup(key, text);
    if (error)
        return values;
    cJSON *root = cJSON_Parse(text.c_str());
    if (!root) {
        error = true;
        return values;
    }
    // The elements of an array or the member values of an object; a plain value has none.
    const int type = root->type & 0xff;
    // A plain value such as 5 therefore gives an empty list without an error.
    const int count = (type == cJSON_Array || type == cJSON_Object) ? cJSON_GetArraySize(root) : 0;
    for (int i = 0; i < count; ++i) {
        const cJSON *item = cJSON_GetArrayItem(root, i);
        if (!item) {
            error = true;
            break;
        }
        // Only lists of texts are ever stored; anything else is skipped and reported.
        if (!item->textValue) {
            // For ["a",1,"b"] the result is a and b with error true, so an error does not mean an
            // empty list.
            error = true;
            continue;
        }
        values.emplace_back(item->textValue);
    }
    cJSON_Delete(root);
    return values;
}

bool CustomConfig::removeProperty(const std::string &key)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_properties.erase(key) > 0;
}

void CustomConfig::assign(const CustomConfig &other)
{
    // Locking the same mutex twice below would be undefined behaviour.
    if (&other == this)
        return;
    // Takes both locks with deadlock avoidance, so two objects may be assigned to each other from
    // two threads at once.
    std::scoped_lock lock(m_lock, other.m_lock);
    m_properties = other.m_properties;
}

void CustomConfig::applyCallbackToStringMapItems(iteratorCallbackAbstract &callback) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto &item : m_properties)
        callback.execute(item);
}

} // namespace Corvane
