#pragma once

#include "common/ioStream/OutputStream.h"

#include <cstdio>
#include <string>

namespace Corvane {

// A local file opened for writing: the target of a download. An existing file is continued at
// its end (size() tells where to resume); a missing one is created.
class FileOutputStream : public OutputStream
{
public:
    explicit FileOutputStream(const std::string &path);
    ~FileOutputStream() override;

    // The length, 0 for a zero length, -1 when the bytes did not all reach the file.
    int64_t writeBuffer(const void *data, int64_t length) override;
    // 1 when nothing was open.
    int close() override;
    // Back to the start without truncating: later writes overwrite the old content.
    void reset() override;
    bool isBlob() const override { return true; }

private:
    FILE *m_file = nullptr;
};

} // namespace Corvane
