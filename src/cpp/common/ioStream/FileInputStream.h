#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace Corvane {

// A local file opened for reading: the body of an upload. A failed open leaves it closed for good.
class FileInputStream
{
public:
    explicit FileInputStream(const std::string &path);
    virtual ~FileInputStream();
    FileInputStream(const FileInputStream &) = delete;
    FileInputStream &operator=(const FileInputStream &) = delete;

    int64_t read(void *buffer, int64_t length);
    int close();
    int error() const;
    int eof() const;
    void reset();
    int64_t getPosition() const;
    // -1 when not open or beyond the total size.
    int setPosition(int64_t position);
    // Owned by the stream; null when not open.
    FILE *getStreamHandle() const { return m_file; }
    int64_t getTotalSize() const { return m_totalSize; }

private:
    FILE *m_file = nullptr;
    int64_t m_totalSize = 0;
};

} // namespace Corvane
