/*
 * Byte streams with their message helpers. FullPath and SystemReason build the error texts, and
 * NotARegularFile names special files. TStream's exact-count ReadBuffer and WriteBuffer loop over
 * the virtual Read and Write. TMemoryStream keeps its bytes in a string, with an optional write
 * limit. TFileStream wraps a descriptor, refuses anything but a regular file both before and after
 * opening, and asks for write-back every few megabytes so that Sync waits less.
 */
#include "file/stream.h"

#include "file/file_errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tessary::file {

namespace {

// 4 << 20 is 4,194,304 bytes (4 MiB); each time Write has passed this many bytes, the disk is
// asked to start.
constexpr std::size_t kWritebackStretch = 4 << 20;

}  // namespace

std::string FullPath(const std::string &path)
{
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    // When no absolute path can be formed, the path as given still names the file in messages.
    if (ec) {
        return path;
    }
    // Normalizing removes "." and ".." parts without touching the disk: with the current folder
    // /x, "a/../b" gives "/x/b".
    return full.lexically_normal().string();
}

std::string SystemReason(int errorNumber)
{
    return std::strerror(errorNumber);
}

const char *NotARegularFile(const std::string &path)
{
    struct stat info
    {
    };

    // A missing path is not this check's business; the open that follows reports it with the
    // system's reason.
    if (::stat(path.c_str(), &info) != 0) {
        return nullptr;
    }
    // A folder passes here; TFileStream refuses it only after opening.
    if (S_ISFIFO(info.st_mode)) {
        return "It is a FIFO, not a regular file";
    }
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        return "It is a device, not a regular file";
    }
    if (S_ISSOCK(info.st_mode)) {
        return "It is a socket, not a regular file";
    }
    return nullptr;
}

void TStream::ReadBuffer(void *buffer, std::size_t count)
{
    auto *bytes = static_cast<char *>(buffer);
    while (count > 0) {
        std::size_t got = Read(bytes, count);
        // Zero means the end came first: asking 10 bytes with 6 left gives 6, then 0, then
        // EReadError.
        if (got == 0) {
            throw EReadError();
        }
        bytes += got;
        count -= got;
    }
}

void TStream::WriteBuffer(const void *buffer, std::size_t count)
{
    const auto *bytes = static_cast<const char *>(buffer);
    while (count > 0) {
        std::size_t put = Write(bytes, count);
        if (put == 0) {
            throw EWriteError();
        }
        bytes += put;
        count -= put;
    }
}

std::int64_t TStream::Remaining() const
{
    std::int64_t rest = Size() - Position();
    // SetPosition accepts a position past the end, which would otherwise give a negative count.
    return rest > 0 ? rest : 0;
}

// ---- TMemoryStream ------------------------------------------------------------------------------

std::size_t TMemoryStream::Read(void *buffer, std::size_t count)
{
    if (m_position >= m_data.size()) {
        return 0;
    }
    std::size_t n = std::min(count, m_data.size() - m_position);
    std::memcpy(buffer, m_data.data() + m_position, n);
    m_position += n;
    return n;
}

std::size_t TMemoryStream::Write(const void *buffer, std::size_t count)
{
    // With the limit at 10, position 8 and count 5, room is 2 and n is 2. The default limit is the
    // largest size_t.
    std::size_t room = m_position < m_writeLimit ? m_writeLimit - m_position : 0;
    std::size_t n = std::min(count, room);
    if (n == 0) {
        return 0;
    }
    // A position past the end leaves a gap, which resize fills with zero bytes.
    if (m_position + n > m_data.size()) {
        m_data.resize(m_position + n);
    }
    std::memcpy(m_data.data() + m_position, buffer, n);
    m_position += n;
    return n;
}

void TMemoryStream::SetPosition(std::int64_t position)
{
    m_position = position < 0 ? 0 : static_cast<std::size_t>(position);
}

void TMemoryStream::SetSize(std::int64_t size)
{
    m_data.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
    m_position = std::min(m_position, m_data.size());
}

// ---- TFileStream --------------------------------------------------------------------------------

TFileStream::TFileStream(const std::string &path, TFileMode mode)
    : m_path(path)
{
    int flags = O_CLOEXEC;
    switch (mode) {
        case TFileMode::fmCreate:
            // O_TRUNC empties an existing file; the 0600 mode applies only to a file this call
            // creates.
            flags |= O_RDWR | O_CREAT | O_TRUNC;
            break;
        case TFileMode::fmOpenRead:
            flags |= O_RDONLY;
            break;
        case TFileMode::fmOpenReadWrite:
            flags |= O_RDWR;
            break;
    }
    auto fail = [&](int error) {
        std::string what =
            mode == TFileMode::fmCreate ? "Cannot create file \"" : "Cannot open file \"";
        std::string message = what + FullPath(path) + "\". " + SystemReason(error);
        if (mode == TFileMode::fmCreate) {
            throw EFCreateError(message);
        }
        throw EFOpenError(message);
    };
    auto refuse = [&](const char *reason) {
        std::string what =
            mode == TFileMode::fmCreate ? "Cannot create file \"" : "Cannot open file \"";
        std::string message = what + FullPath(path) + "\". " + reason;
        if (mode == TFileMode::fmCreate) {
            throw EFCreateError(message);
        }
        throw EFOpenError(message);
    };
    // A FIFO or a device would block the open or the first read (or do something on opening):
    // refused before it is opened.
    if (const char *kind = NotARegularFile(path)) {
        refuse(kind);
    }
    // Every file this layer creates holds cards (a person's addresses and notes): owner only.
    // Non-blocking only for the open, in case the name changed to a FIFO after the look above.
    m_fd = ::open(path.c_str(), flags | O_NONBLOCK, 0600);
    if (m_fd < 0) {
        fail(errno);
    }

    struct stat info
    {
    };

    // fstat checks what was actually opened. This covers a name changed since the look above, and
    // a folder, which a read-only open accepts.
    if (::fstat(m_fd, &info) == 0 && !S_ISREG(info.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        // A folder is reported with the system's "Is a directory" reason rather than a kind text.
        if (S_ISDIR(info.st_mode)) {
            fail(EISDIR);
        }
        refuse("It is not a regular file");
    }
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
}

TFileStream::~TFileStream()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::size_t TFileStream::Read(void *buffer, std::size_t count)
{
    for (;;) {
        ssize_t got = ::read(m_fd, buffer, count);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            throw EReadError();
        }
    }
}

std::size_t TFileStream::Write(const void *buffer, std::size_t count)
{
    for (;;) {
        ssize_t put = ::write(m_fd, buffer, count);
        if (put >= 0) {
            // Every few megabytes the disk is asked to start on what was written, so that a Sync
            // at the end waits for the last stretch only instead of the whole file. Only a hint:
            // its failure changes nothing.
            m_unsubmitted += static_cast<std::size_t>(put);
            // Writing 1 MiB at a time, the fourth write reaches the stretch, resets the counter
            // and asks for the whole file (range 0, 0).
            if (m_unsubmitted >= kWritebackStretch) {
                m_unsubmitted = 0;
                ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
            }
            return static_cast<std::size_t>(put);
        }
        if (errno != EINTR) {
            throw EWriteError();
        }
    }
}

std::int64_t TFileStream::Position() const
{
    return ::lseek(m_fd, 0, SEEK_CUR);
}

void TFileStream::SetPosition(std::int64_t position)
{
    ::lseek(m_fd, position, SEEK_SET);
}

std::int64_t TFileStream::Size() const
{
    struct stat info
    {
    };

    if (::fstat(m_fd, &info) != 0) {
        // After Close the descriptor is -1, so fstat fails and Size throws.
        throw EReadError();
    }
    return info.st_size;
}

void TFileStream::SetSize(std::int64_t size)
{
    if (::ftruncate(m_fd, size) != 0) {
        throw EWriteError();
    }
    // ftruncate leaves the offset alone; pulling it back keeps Position within the new end.
    if (Position() > size) {
        SetPosition(size);
    }
}

void TFileStream::Sync()
{
    if (::fsync(m_fd) != 0) {
        throw EWriteError();
    }
}

void TFileStream::Close()
{
    if (m_fd < 0) {
        return;
    }
    int fd = m_fd;
    // Clearing m_fd before closing means neither a second Close nor the destructor closes again,
    // even when this close throws.
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        throw EWriteError();
    }
}

}  // namespace tessary::file
