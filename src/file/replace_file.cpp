#include "file/replace_file.h"

#include "file/file_errors.h"
#include "file/file_utils.h"
#include "file/stream.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tessary::file {

namespace {

// A name beside `path` that no file has yet; the file is created here so no one else takes it.
std::string CreateTemporaryBeside(const std::string &path)
{
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".tmp%08x", static_cast<unsigned>(random()));
        std::string candidate = path + suffix;
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST) {
            // The user knows the file being written, not the temporary name beside it.
            throw EFCreateError("Cannot create file \"" + FullPath(path) + "\". " +
                                SystemReason(errno));
        }
    }
    throw EFCreateError("Cannot create file \"" + FullPath(path) + "\". " + SystemReason(EEXIST));
}

std::string RandomSuffix(std::mt19937 &random)
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp%08x", static_cast<unsigned>(random()));
    return suffix;
}

bool SameFile(const std::string &a, const std::string &b)
{
    struct stat x
    {
    }, y{};

    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

// Errors that say the file system has no hard links (or no more for this file), not that the
// folder refuses new names: a copy may still work there.
bool NoLinksHere(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == EXDEV || error == EMLINK ||
           error == ENOSYS;
}

// Forces the folder's entry for a renamed file to the disk, so that the new name survives a power
// cut too. Best effort: the rename has happened, and a folder that cannot be synced is no reason
// to report the save as failed.
void SyncFolderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool IsLeftTemporaryOf(const std::string &entry, const std::string &name)
{
    constexpr std::size_t kDigits = 8;
    const std::string prefix = name + ".tmp";
    if (entry.size() != prefix.size() + kDigits || !entry.starts_with(prefix)) {
        return false;
    }
    for (std::size_t i = prefix.size(); i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

void RemoveLeftTemporaries(const std::string &path)
{
    const std::string target = ResolveLinks(path);
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (IsLeftTemporaryOf(it->path().filename().string(), name) &&
            it->symlink_status(error).type() == std::filesystem::file_type::regular) {
            ::unlink(it->path().c_str());
        }
    }
}

bool LinkFileReplacing(const std::string &source, const std::string &path)
{
    // Renaming a name over another name of the same file does nothing: done already.
    if (SameFile(source, path)) {
        return true;
    }
    std::random_device seed;
    std::mt19937 random(seed());
    std::string temporary;
    for (int attempt = 0;; ++attempt) {
        temporary = path + RandomSuffix(random);
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) ==
            0) {
            break;
        }
        if (NoLinksHere(errno)) {
            return false;
        }
        if (errno != EEXIST || attempt == 99) {
            throw EFCreateError("Cannot create file \"" + FullPath(path) + "\". " +
                                SystemReason(errno));
        }
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw EFCreateError("Cannot create file \"" + FullPath(path) + "\". " +
                            SystemReason(error));
    }
    SyncFolderOf(path);
    return true;
}

void WriteFileReplacing(const std::string &path, const std::function<void(TFileStream &)> &write)
{
    // A symbolic link stays a link: the new file takes the place of the link's target.
    const std::string target = ResolveLinks(path);
    std::string temporary = CreateTemporaryBeside(target);
    try {
        TFileStream stream(temporary, TFileMode::fmCreate);
        write(stream);
        stream.Sync();
        stream.Close();
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            throw EFCreateError("Cannot create file \"" + FullPath(path) + "\". " +
                                SystemReason(errno));
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    SyncFolderOf(target);
}

}  // namespace tessary::file
