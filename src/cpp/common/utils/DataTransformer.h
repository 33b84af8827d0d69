#pragma once

#include "common/utils/TransformationInfo.h"

#include <memory>
#include <string>

namespace Corvane {

// A named, one-way transformation of a byte buffer ("b64" or "des"), handed out by
// DataTransformerFactory.
class DataTransformer
{
public:
    explicit DataTransformer(std::string name) : m_name(std::move(name)) {}
    virtual ~DataTransformer() = default;

    // Returns a new buffer, or null on failure; info.size holds the input length on entry and the
    // output length on return.
    virtual std::unique_ptr<char[]> transform(const char *data, TransformationInfo &info) = 0;

    std::string getName() const { return m_name; }
    void setName(const std::string &name) { m_name = name; }

private:
    std::string m_name;
};

} // namespace Corvane
