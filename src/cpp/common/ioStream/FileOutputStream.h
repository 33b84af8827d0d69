#pragma once

#include "common/ioStream/OutputStream.h"

#include <memory>
#include <string>

namespace Corvane {

class StreamHasher;

// A local file opened for writing: the target of a download. An existing file is continued at
// its end (size() tells where to resume); a missing one is created. The MD5 of the content is
// kept up to date as the bytes are written, so nobody reads the file again for it.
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

    // Lower-case hex MD5 of the bytes from the start of the file to size(); empty when they are
    // not known (a continued file that could not be read, a failed write, a reset).
    std::string checksum() const;

private:
    int m_descriptor = -1;
    std::unique_ptr<StreamHasher> m_hash;
    // Where the device was last asked to start writing the bytes out.
    int64_t m_writeBackFrom = 0;
};

} // namespace Corvane
