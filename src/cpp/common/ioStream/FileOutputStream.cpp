#include "common/ioStream/FileOutputStream.h"

#include "common/ioStream/OutputStreamObserver.h"
#include "common/utils/Obfuscator.h"

#include <easylogging++.h>

#include <QCryptographicHash>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace Corvane {

namespace {
// The bytes already in a continued file, hashed so the checksum covers the whole content.
bool hashExisting(int descriptor, int64_t length, QCryptographicHash &hash)
{
    std::vector<char> buffer(1024 * 1024);
    int64_t offset = 0;
    while (offset < length) {
        const ssize_t got = ::pread(descriptor, buffer.data(), size_t(std::min<int64_t>(length - offset, int64_t(buffer.size()))),
                                    off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        hash.addData(buffer.data(), int(got));
        offset += got;
    }
    return true;
}
} // namespace

FileOutputStream::FileOutputStream(const std::string &path)
{
    if (path.empty()) {
        LOG(ERROR) << "FileOutputStream error: empty file path";
        return;
    }
    // Content in transfer is for the user alone until it reaches its place.
    m_descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_descriptor < 0) {
        LOG(ERROR) << "FileOutputStream" << ": Cannot open file for output stream " << Obfuscator::filePath(path);
        return;
    }
    const off_t length = ::lseek(m_descriptor, 0, SEEK_END);
    if (length < 0)
        return;
    m_size = length;
    m_hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Md5);
    if (length > 0 && !hashExisting(m_descriptor, length, *m_hash))
        m_hash.reset();
}

FileOutputStream::~FileOutputStream()
{
    close();
}

int64_t FileOutputStream::writeBuffer(const void *data, int64_t length)
{
    if (length == 0)
        return 0;
    if (m_descriptor < 0) {
        LOG(ERROR) << "FileOutputStream::write error: file is not opened";
        reset();
        return -1;
    }
    if (length < 0)
        return -1;
    // Straight to the file, no buffer of our own to flush: every chunk's write is checked here.
    const char *bytes = static_cast<const char *>(data);
    int64_t written = 0;
    while (written < length) {
        const ssize_t result = ::write(m_descriptor, bytes + written, size_t(length - written));
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0) {
            // Only what reached the file counts; a short write (a full disk, a size limit) is a
            // failure, or the download would be taken for complete with bytes missing.
            const int writeError = result < 0 ? errno : ENOSPC;
            m_size += written;
            m_hash.reset();
            LOG(ERROR) << "writeBuffer" << ": error writing to stream [" << strerror(writeError) << "] " << written
                       << " of " << length << " bytes written";
            return -1;
        }
        written += result;
    }
    if (m_hash)
        m_hash->addData(bytes, int(length));
    m_size += length;
    return length;
}

int FileOutputStream::close()
{
    if (m_descriptor < 0)
        return 1;
    const int result = ::close(m_descriptor);
    m_descriptor = -1;
    return result;
}

void FileOutputStream::reset()
{
    if (m_descriptor < 0)
        return;
    ::lseek(m_descriptor, 0, SEEK_SET);
    m_size = 0;
    m_hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Md5);
    if (m_observer)
        m_observer->movedToPosition(0);
}

std::string FileOutputStream::checksum() const
{
    return m_hash ? m_hash->result().toHex().toStdString() : std::string();
}

} // namespace Corvane
