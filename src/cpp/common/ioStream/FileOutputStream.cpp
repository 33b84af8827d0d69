#include "common/ioStream/FileOutputStream.h"

#include "common/ioStream/OutputStreamObserver.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"

#include <easylogging++.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Corvane {

FileOutputStream::FileOutputStream(const std::string &path)
{
    if (path.empty()) {
        LOG(ERROR) << "FileOutputStream error: empty file path";
        return;
    }
    m_file = FileSystem::fileOpen(path, "r+b");
    if (!m_file) {
        // Content in transfer is for the user alone until it reaches its place.
        const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (descriptor >= 0) {
            m_file = ::fdopen(descriptor, "w+b");
            if (!m_file)
                ::close(descriptor);
        }
    }
    if (!m_file) {
        LOG(ERROR) << "FileOutputStream" << ": Cannot open file for output stream " << Obfuscator::filePath(path);
        return;
    }
    const int64_t length = FileSystem::fgetsize(m_file);
    if (length >= 0 && FileSystem::fileSeek(m_file, length, SEEK_SET) == 0)
        m_size = length;
}

FileOutputStream::~FileOutputStream()
{
    close();
}

int64_t FileOutputStream::writeBuffer(const void *data, int64_t length)
{
    if (length == 0)
        return 0;
    if (!m_file) {
        LOG(ERROR) << "FileOutputStream::write error: file is not opened";
        reset();
        return -1;
    }
    if (length < 0)
        return -1;
    errno = 0;
    const size_t written = fwrite(data, 1, size_t(length), m_file);
    const int writeError = errno;
    // Only what reached the file counts; a short write (a full disk, a size limit) is a failure,
    // or the download would be taken for complete with bytes missing.
    if (int64_t(written) < length) {
        m_size += int64_t(written);
        LOG(ERROR) << "writeBuffer" << ": error writing to stream [" << strerror(writeError ? writeError : EIO)
                   << "] " << written << " of " << length << " bytes written";
        return -1;
    }
    if (fflush(m_file) != 0) {
        LOG(ERROR) << "writeBuffer" << ": error writing to stream [" << strerror(errno) << "]";
        return -1;
    }
    m_size += length;
    return length;
}

int FileOutputStream::close()
{
    if (!m_file)
        return 1;
    const int result = fclose(m_file);
    m_file = nullptr;
    return result;
}

void FileOutputStream::reset()
{
    if (!m_file)
        return;
    FileSystem::fileSeek(m_file, 0, SEEK_SET);
    m_size = 0;
    if (m_observer)
        m_observer->movedToPosition(0);
}

} // namespace Corvane
