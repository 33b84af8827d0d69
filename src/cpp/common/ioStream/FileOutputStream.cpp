#include "common/ioStream/FileOutputStream.h"

#include "common/ioStream/OutputStreamObserver.h"
#include "common/utils/Obfuscator.h"

#include <easylogging++.h>

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace Corvane {

// The MD5 of what is written. Past the first few MiB it is taken on a thread of its own, so a
// large download is hashed while its next bytes arrive and are written: on one thread the hash
// alone takes longer than the wire.
class StreamHasher
{
public:
    StreamHasher()
        : m_hash(EVP_MD_CTX_new())
    {
        // OpenSSL's MD5 is the fastest at hand; a large download waits for it.
        if (m_hash && EVP_DigestInit_ex(m_hash, EVP_md5(), nullptr) != 1) {
            EVP_MD_CTX_free(m_hash);
            m_hash = nullptr;
        }
    }
    ~StreamHasher()
    {
        finish();
        EVP_MD_CTX_free(m_hash);
    }
    StreamHasher(const StreamHasher &) = delete;
    StreamHasher &operator=(const StreamHasher &) = delete;

    void add(const char *data, int64_t length)
    {
        if (!m_thread.joinable() && m_inlineBytes + length <= kInlineBytes) {
            hash(m_hash, data, length);
            m_inlineBytes += length;
            return;
        }
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        std::unique_lock<std::mutex> lock(m_mutex);
        // Bounded, so a slow hash holds the transfer back instead of piling it up in memory.
        m_room.wait(lock, [this] { return m_queuedBytes < kMaxQueuedBytes; });
        m_chunks.emplace_back(data, length);
        m_queuedBytes += length;
        m_ready.notify_one();
    }

    // Empty when the hash could not be taken.
    std::string result()
    {
        finish();
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_MD_CTX *copy = EVP_MD_CTX_new();
        const bool done = copy && m_hash && EVP_MD_CTX_copy_ex(copy, m_hash) == 1
                          && EVP_DigestFinal_ex(copy, digest, &length) == 1;
        EVP_MD_CTX_free(copy);
        if (!done)
            return std::string();
        static const char hex[] = "0123456789abcdef";
        std::string text;
        for (unsigned int i = 0; i < length; ++i) {
            text += hex[digest[i] >> 4];
            text += hex[digest[i] & 15];
        }
        return text;
    }

private:
    static constexpr int64_t kInlineBytes = 4 * 1024 * 1024;
    static constexpr int64_t kMaxQueuedBytes = 16 * 1024 * 1024;

    static void hash(EVP_MD_CTX *hash, const char *data, int64_t length)
    {
        if (hash && length > 0)
            EVP_DigestUpdate(hash, data, size_t(length));
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_ready.wait(lock, [this] { return !m_chunks.empty() || m_done; });
            if (m_chunks.empty())
                return;
            std::string chunk = std::move(m_chunks.front());
            m_chunks.pop_front();
            lock.unlock();
            hash(m_hash, chunk.data(), int64_t(chunk.size()));
            lock.lock();
            m_queuedBytes -= int64_t(chunk.size());
            m_room.notify_one();
        }
    }

    void finish()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
            m_ready.notify_one();
        }
        m_thread.join();
        // More bytes may follow a checksum: they start a thread of their own.
        m_done = false;
    }

    EVP_MD_CTX *m_hash;
    int64_t m_inlineBytes = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::deque<std::string> m_chunks;
    int64_t m_queuedBytes = 0;
    bool m_done = false;
};

namespace {

// Every this many bytes written the device is asked to start writing them out, so that the flush
// before a large download is recorded waits for its last bytes only.
const int64_t kWriteBackStep = 8 * 1024 * 1024;

// The bytes already in a continued file, hashed so the checksum covers the whole content.
bool hashExisting(int descriptor, int64_t length, StreamHasher &hash)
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
        hash.add(buffer.data(), got);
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
    m_writeBackFrom = length;
    m_hash = std::make_unique<StreamHasher>();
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
        m_hash->add(bytes, length);
    m_size += length;
    if (m_size - m_writeBackFrom >= kWriteBackStep) {
        // Only a start: nothing waits here for the device.
        ::sync_file_range(m_descriptor, off_t(m_writeBackFrom), off_t(m_size - m_writeBackFrom), SYNC_FILE_RANGE_WRITE);
        m_writeBackFrom = m_size;
    }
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
    m_writeBackFrom = 0;
    m_hash = std::make_unique<StreamHasher>();
    if (m_observer)
        m_observer->movedToPosition(0);
}

std::string FileOutputStream::checksum() const
{
    return m_hash ? m_hash->result() : std::string();
}

} // namespace Corvane
