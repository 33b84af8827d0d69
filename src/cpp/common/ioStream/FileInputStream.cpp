/*
 * Reads a file through a C stream whose handle also serves as the open state: once it is null, the
 * methods return a fixed result instead of touching the stream. The size is taken once at opening
 * and limits later positioning, so growth of the file after that is not seen.
 */
#include "common/ioStream/FileInputStream.h"

#include "common/utils/FileSystem.h"

#include <easylogging++.h>

#include <cstring>

namespace Corvane {

FileInputStream::FileInputStream(const std::string &path)
{
    if (path.empty()) {
        LOG(ERROR) << "FileInputStream error: empty file path";
        return;
    }
    m_file = FileSystem::fileOpenShared(path, "rb");
    if (!m_file)
        return;
    m_totalSize = FileSystem::fgetsize(m_file);
    // Reading has to begin at the first byte, wherever taking the size left the position.
    FileSystem::fileSeek(m_file, 0, SEEK_SET);
}

FileInputStream::~FileInputStream()
{
    close();
}

int64_t FileInputStream::read(void *buffer, int64_t length)
{
    if (!m_file) {
        LOG(ERROR) << "FileInputStream::read error: file is not opened";
        return 0;
    }
    if (length <= 0)
        return 0;
    // A short count can mean the end of the file or an error; callers tell them apart with eof()
    // and error().
    const size_t count = fread(buffer, 1, size_t(length), m_file);
    if (int64_t(count) < length && ferror(m_file)) {
        const int code = ferror(m_file);
        LOG(ERROR) << "read" << ":" << count << " of " << length << " bytes read (code " << code << ": "
                   << strerror(code) << ")";
    }
    return int64_t(count);
}

int FileInputStream::close()
{
    if (!m_file)
        return 0;
    const int result = fclose(m_file);
    // Clearing the handle makes a second close, such as the destructor's, do nothing.
    m_file = nullptr;
    return result;
}

int FileInputStream::error() const
{
    return m_file ? ferror(m_file) : 0;
}

int FileInputStream::eof() const
{
    return m_file ? feof(m_file) : 0;
}

void FileInputStream::reset()
{
    if (m_file)
        FileSystem::fileSeek(m_file, 0, SEEK_SET);
}

int64_t FileInputStream::getPosition() const
{
    return m_file ? FileSystem::fileTell(m_file) : 0;
}

int FileInputStream::setPosition(int64_t position)
{
    if (!m_file || position > m_totalSize)
        return -1;
    return FileSystem::fileSeek(m_file, position, SEEK_SET);
}

} // namespace Corvane
