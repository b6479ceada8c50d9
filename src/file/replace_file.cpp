#include "file/replace_file.h"

#include "file/file_errors.h"
#include "file/stream.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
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

}  // namespace

void WriteFileReplacing(const std::string &path, const std::function<void(TFileStream &)> &write)
{
    std::string temporary = CreateTemporaryBeside(path);
    try {
        TFileStream stream(temporary, TFileMode::fmCreate);
        write(stream);
        stream.Sync();
        stream.Close();
        if (::rename(temporary.c_str(), path.c_str()) != 0) {
            throw EFCreateError("Cannot create file \"" + FullPath(path) + "\". " +
                                SystemReason(errno));
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

}  // namespace tessary::file
