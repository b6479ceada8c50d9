#include "file/data_file_lock.h"

#include "file/file_utils.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessary::file {

namespace {

bool SameFile(int fd, const std::string &path)
{
    struct stat open
    {
    }, named{};

    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

TDataFileLock::TDataFileLock(const std::string &dataFile)
    : m_lockPath(ResolveLinks(dataFile) + ".lock")
{}

TDataFileLock::~TDataFileLock()
{
    if (m_fd >= 0) {
        // Removed while still held: a program that opened this file meanwhile finds, once it has
        // the lock, that the name is no longer this file, and tries again on a new one.
        ::unlink(m_lockPath.c_str());
        ::close(m_fd);
    }
}

TDataFileLock::Status TDataFileLock::TryLock()
{
    if (m_fd >= 0) {
        return Status::Held;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        bool created = false;
        int fd = ::open(m_lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        0644);
            created = fd >= 0;
            if (fd < 0 && errno == EEXIST) {
                continue;
            }
        }
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            // Another user's lock file, or a folder that takes no file: a lock file that is
            // there can still be locked through a descriptor for reading.
            fd = ::open(m_lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) {
                return errno == ENOENT ? Status::Absent : Status::Busy;
            }
        }
        if (fd < 0) {
            return Status::Absent;
        }
        if (created) {
            ::fchmod(fd, 0644);  // whatever the umask: others must be able to see the lock
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return Status::Busy;
        }
        // The holder before us may have removed the file between our open and our lock.
        if (SameFile(fd, m_lockPath)) {
            m_fd = fd;
            return Status::Held;
        }
        ::close(fd);
    }
    return Status::Busy;
}

}  // namespace tessary::file
