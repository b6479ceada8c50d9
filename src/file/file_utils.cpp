#include "file/file_utils.h"

#include "file/file_errors.h"
#include "file/replace_file.h"
#include "file/stream.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessary::file {

namespace {

constexpr std::size_t kCopyChunk = 64 * 1024;

// The folder part of a path: everything before its last "/", without a trailing "/".
std::string FolderOf(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    std::string folder = path.substr(0, slash);
    while (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

// Copies what `in` holds from its start to `out`.
void CopyStream(TStream &in, TStream &out)
{
    std::int64_t left = in.Size();
    std::vector<char> chunk(kCopyChunk);
    while (left > 0) {
        std::size_t n = static_cast<std::size_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(chunk.size())));
        in.ReadBuffer(chunk.data(), n);
        out.WriteBuffer(chunk.data(), n);
        left -= static_cast<std::int64_t>(n);
    }
}

}  // namespace

std::string ExecutableFolder()
{
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return "./";
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            std::string path(buffer.data(), static_cast<std::size_t>(n));
            return path.substr(0, path.rfind('/') + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool FolderExists(const std::string &path)
{
    std::string trimmed = path;
    while (!trimmed.empty() && trimmed.back() == ' ') {
        trimmed.pop_back();
    }
    if (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }

    struct stat info
    {
    };

    return !trimmed.empty() && ::stat(trimmed.c_str(), &info) == 0;
}

bool FileExists(const std::string &path)
{
    struct stat info
    {
    };

    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::string ResolveLinks(const std::string &path)
{
    std::string current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info
        {
        };

        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        std::vector<char> buffer(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) +
                                 1);
        const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
        if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) {
            return current;
        }
        std::string target(buffer.data(), static_cast<std::size_t>(n));
        if (!target.starts_with('/')) {
            const auto slash = current.rfind('/');
            target = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) +
                     target;
        }
        current = target;
    }
    return current;
}

void CopyFileChecked(const std::string &source, const std::string &destination)
{
    if (!FileExists(source)) {
        throw EFileUtilityError("Error copying file " + source + ". Could not find file.");
    }
    std::string folder = FolderOf(destination);
    // A destination without a folder part lies in the working folder, which exists.
    if (destination.find('/') != std::string::npos &&
        !FolderExists(folder.empty() ? "/" : folder)) {
        throw EFileUtilityError("Error copying file " + source +
                                ". Could not find destination directory " + folder + ".");
    }

    // Copying a file onto another name of itself would empty it before reading it: it already
    // holds what the copy would give.
    struct stat from
    {
    }, to{};

    if (::stat(source.c_str(), &from) == 0 && ::stat(destination.c_str(), &to) == 0 &&
        from.st_dev == to.st_dev && from.st_ino == to.st_ino) {
        return;
    }
    TFileStream in(source, TFileMode::fmOpenRead);
    // The copy takes the destination's name only once it is whole. The destination's old bytes
    // are never written over: a card file may be mapped by the table that loaded it (see
    // ValueReader), and a mapped file cut short under it would end the program.
    WriteFileReplacing(destination, [&](TFileStream &out) {
        CopyStream(in, out);
    });
}

void CopyFileToStream(const std::string &source, TStream &out)
{
    if (!FileExists(source)) {
        throw EFileUtilityError("Error copying file " + source + ". Could not find file.");
    }
    TFileStream in(source, TFileMode::fmOpenRead);
    CopyStream(in, out);
}

std::string ReadWholeFile(const std::string &path)
{
    TFileStream in(path, TFileMode::fmOpenRead);
    std::string bytes;
    char buffer[65536];
    while (const std::size_t n = in.Read(buffer, sizeof buffer)) {
        bytes.append(buffer, n);
    }
    return bytes;
}

void DeleteFileChecked(const std::string &path)
{
    if (!FileExists(path)) {
        throw EFileUtilityError("Error deleting file " + path + ". Could not find file.");
    }
    if (::unlink(path.c_str()) != 0) {
        throw EFileUtilityError("Error deleting file " + path + ".");
    }
}

}  // namespace tessary::file
