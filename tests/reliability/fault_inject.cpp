// LD_PRELOAD library that counts, and on request fails, the calls a process makes on files under
// one folder, so a test can break a write path at each of its calls in turn.
//
// Environment (read once, at the first call):
//   FAULT_DIR     the folder whose files count (absolute, without a trailing "/")
//   FAULT_LOG     a file to which one line "<n> <call> <path>" is appended per counted call
//   FAULT_AT      the number (from 1) of the call to break; none when unset
//   FAULT_ACTION  ENOSPC, EIO, EDQUOT or EROFS (the call fails with that error), short (a write
//                 takes half its bytes; other calls fail with EIO) or kill (SIGKILL before it)
//
// Counted: open, open64, openat, openat64, creat, fopen, fopen64 and rename, renameat, link,
// linkat, unlink, unlinkat on such paths; write, pwrite, fsync, fdatasync, ftruncate and close
// on descriptors opened by a counted open.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxFd = 4096;

struct Config
{
    std::string folder;
    int logFd = -1;
    long at = -1;
    int error = 0;
    bool shortWrite = false;
    bool kill = false;
};

std::atomic<long> g_count{0};
std::atomic<bool> g_watched[kMaxFd];

template <typename F>
F real(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

const Config &config()
{
    static const Config c = [] {
        Config made;
        if (const char *dir = std::getenv("FAULT_DIR")) {
            made.folder = dir;
        }
        if (const char *log = std::getenv("FAULT_LOG")) {
            made.logFd = real<int (*)(const char *, int, ...)>("open")(
                log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        }
        if (const char *at = std::getenv("FAULT_AT")) {
            made.at = std::atol(at);
        }
        const std::string action = std::getenv("FAULT_ACTION") ? std::getenv("FAULT_ACTION") : "";
        made.kill = action == "kill";
        made.shortWrite = action == "short";
        made.error = action == "ENOSPC"   ? ENOSPC
                     : action == "EDQUOT" ? EDQUOT
                     : action == "EROFS"  ? EROFS
                                          : EIO;
        return made;
    }();
    return c;
}

bool underFolder(const char *path)
{
    const std::string &folder = config().folder;
    if (path == nullptr || folder.empty() || std::strncmp(path, folder.c_str(), folder.size())) {
        return false;
    }
    return path[folder.size()] == '\0' || path[folder.size()] == '/';
}

bool watchedFd(int fd)
{
    return fd >= 0 && fd < kMaxFd && g_watched[fd].load();
}

std::string fdPath(int fd)
{
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?";
}

// Counts one call; true when this call is the one to break (after a kill nothing returns).
bool counted(const char *call, const std::string &path)
{
    const long n = ++g_count;
    const Config &c = config();
    if (c.logFd >= 0) {
        char line[4200];
        const int size = std::snprintf(line, sizeof line, "%ld %s %s\n", n, call, path.c_str());
        real<ssize_t (*)(int, const void *, size_t)>("write")(c.logFd, line,
                                                              static_cast<size_t>(size));
    }
    if (n != c.at) {
        return false;
    }
    if (c.kill) {
        ::kill(::getpid(), SIGKILL);
    }
    return true;
}

void watch(int fd, bool on)
{
    if (fd >= 0 && fd < kMaxFd) {
        g_watched[fd] = on;
    }
}

mode_t modeArgument(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

int openCommon(const char *name, int dirfd, const char *path, int flags, mode_t mode)
{
    if (underFolder(path) && counted(name, path)) {
        errno = config().error;
        return -1;
    }
    int fd;
    if (dirfd == -1000) {
        fd = real<int (*)(const char *, int, ...)>(name)(path, flags, mode);
    } else {
        fd = real<int (*)(int, const char *, int, ...)>(name)(dirfd, path, flags, mode);
    }
    if (underFolder(path)) {
        watch(fd, true);
    }
    return fd;
}

int pathCall(const char *name, const char *path)
{
    if (underFolder(path) && counted(name, path)) {
        errno = config().error;
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" {

int open(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openCommon("open", -1000, path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openCommon("open64", -1000, path, flags, mode);
}

int openat(int dirfd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openCommon("openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openCommon("openat64", dirfd, path, flags, mode);
}

int creat(const char *path, mode_t mode)
{
    return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

FILE *fopen(const char *path, const char *mode)
{
    if (underFolder(path) && counted("fopen", path)) {
        errno = config().error;
        return nullptr;
    }
    FILE *file = real<FILE *(*)(const char *, const char *)>("fopen")(path, mode);
    if (file != nullptr && underFolder(path)) {
        watch(fileno(file), true);
    }
    return file;
}

FILE *fopen64(const char *path, const char *mode)
{
    return fopen(path, mode);
}

ssize_t write(int fd, const void *buffer, size_t count)
{
    static auto next = real<ssize_t (*)(int, const void *, size_t)>("write");
    if (watchedFd(fd) && counted("write", fdPath(fd))) {
        if (config().shortWrite && count > 1) {
            return next(fd, buffer, count / 2);
        }
        errno = config().error;
        return -1;
    }
    return next(fd, buffer, count);
}

ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset)
{
    static auto next = real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    if (watchedFd(fd) && counted("pwrite", fdPath(fd))) {
        errno = config().error;
        return -1;
    }
    return next(fd, buffer, count, offset);
}

int fsync(int fd)
{
    if (watchedFd(fd) && counted("fsync", fdPath(fd))) {
        errno = config().error;
        return -1;
    }
    return real<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd)
{
    if (watchedFd(fd) && counted("fdatasync", fdPath(fd))) {
        errno = config().error;
        return -1;
    }
    return real<int (*)(int)>("fdatasync")(fd);
}

int ftruncate(int fd, off_t length)
{
    if (watchedFd(fd) && counted("ftruncate", fdPath(fd))) {
        errno = config().error;
        return -1;
    }
    return real<int (*)(int, off_t)>("ftruncate")(fd, length);
}

int close(int fd)
{
    if (watchedFd(fd)) {
        const bool fail = counted("close", fdPath(fd));
        watch(fd, false);
        // The descriptor is gone either way, as after a close that reports a failed write.
        const int result = real<int (*)(int)>("close")(fd);
        if (fail) {
            errno = config().error;
            return -1;
        }
        return result;
    }
    return real<int (*)(int)>("close")(fd);
}

int rename(const char *from, const char *to)
{
    if (pathCall("rename", to) != 0) {
        return -1;
    }
    return real<int (*)(const char *, const char *)>("rename")(from, to);
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    if (pathCall("renameat", to) != 0) {
        return -1;
    }
    return real<int (*)(int, const char *, int, const char *)>("renameat")(fromDir, from, toDir,
                                                                           to);
}

int link(const char *from, const char *to)
{
    if (pathCall("link", to) != 0) {
        return -1;
    }
    return real<int (*)(const char *, const char *)>("link")(from, to);
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    if (pathCall("linkat", to) != 0) {
        return -1;
    }
    return real<int (*)(int, const char *, int, const char *, int)>("linkat")(fromDir, from, toDir,
                                                                              to, flags);
}

int unlink(const char *path)
{
    if (pathCall("unlink", path) != 0) {
        return -1;
    }
    return real<int (*)(const char *)>("unlink")(path);
}

int unlinkat(int dirfd, const char *path, int flags)
{
    if (pathCall("unlinkat", path) != 0) {
        return -1;
    }
    return real<int (*)(int, const char *, int)>("unlinkat")(dirfd, path, flags);
}

}  // extern "C"
