#pragma once

#include "common/ioStream/OutputStream.h"

#include <string>
#include <utility>

namespace Corvane {

// Collects a response body in memory, for answers read as text.
class StringOutputStream : public OutputStream
{
public:
    StringOutputStream() = default;
    ~StringOutputStream() override = default;

    int64_t writeBuffer(const void *data, int64_t length) override;
    int close() override { return 0; }
    int64_t size() const override { return int64_t(m_text.size()); }
    void reset() override { m_text.clear(); }
    bool isBlob() const override { return false; }

    const std::string &getString() const { return m_text; }
    // The body collected so far, leaving the stream empty.
    std::string takeString() { return std::move(m_text); }

private:
    std::string m_text;
};

} // namespace Corvane
