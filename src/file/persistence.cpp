#include "file/persistence.h"

#include "file/file_errors.h"
#include "file/file_utils.h"
#include "file/replace_file.h"
#include "file/stream.h"
#include "file/table_io.h"
#include "store/memtable.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace tessary::file {

std::string BackupFileName(const std::string &dataFile)
{
    const auto slash = dataFile.rfind('/');
    const auto dot = dataFile.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? dataFile.substr(0, dot) : dataFile) + ".backup";
}

void RotateBackup(const std::string &path)
{
    if (!FileExists(path)) {
        return;
    }
    // A backup the program could not read back is no backup: refuse as the copy would.
    TFileStream(path, TFileMode::fmOpenRead).Close();
    // The save that follows puts a new file under `path` and never writes into the old one, so
    // the old file itself, under a second name, is the copy: no byte is read or written again.
    if (LinkFileReplacing(path, BackupFileName(path))) {
        return;
    }
    // The copy takes the backup's name only once it is whole on the disk, so a save that is
    // killed or fails at any point leaves a backup that loads.
    WriteFileReplacing(BackupFileName(path), [&](TFileStream &stream) {
        CopyFileToStream(path, stream);
    });
}

namespace {

// Runs `work` with the table's filter off. The search text has no say in what is written: a mask
// that cannot be evaluated must fail neither a post nor a save after the backup was rotated.
// Putting the filter back is the view's business (the search panel showed its error when the
// text was typed), so a failure to do so is not the save's.
void WithoutFilter(store::TqelCustomMemTable &table, const std::function<void()> &work)
{
    const bool filtered = table.Filtered();
    auto restore = [&] {
        if (filtered) {
            try {
                table.SetFiltered(true);
            } catch (const std::exception &) {
            }
        }
    };
    try {
        table.SetFiltered(false);
        work();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

}  // namespace

void SaveCardFile(store::TqelCustomMemTable &table,
                  TqelCustomStreamFormat *format,
                  const std::string &path)
{
    // A symbolic link keeps pointing at the cards: its target is saved and backed up.
    const std::string target = ResolveLinks(path);
    WithoutFilter(table, [&] {
        if (table.State() == store::dsEdit || table.State() == store::dsInsert) {
            table.Post();
        }
        CheckReplaceable(target);
        RotateBackup(target);
        WriteFileReplacing(target, [&](TFileStream &stream) {
            WriteTableStream(table, &stream, format);
        });
    });
}

std::string RecoveryFileName(const std::string &dataFile)
{
    return ResolveLinks(dataFile) + ".recovery";
}

void SaveRecoveryFile(store::TqelCustomMemTable &table,
                      TqelCustomStreamFormat *format,
                      const std::string &dataFile)
{
    WithoutFilter(table, [&] {
        if (table.State() == store::dsEdit || table.State() == store::dsInsert) {
            try {
                table.Post();
            } catch (const std::exception &) {
                // A card that cannot be posted (a required value missing) cannot be written
                // either; every other card still can.
                table.Cancel();
            }
        }
        WriteFileReplacing(RecoveryFileName(dataFile), [&](TFileStream &stream) {
            WriteTableStream(table, &stream, format);
        });
    });
}

void CheckReplaceable(const std::string &path)
{
    if (const char *kind = NotARegularFile(path)) {
        throw EFCreateError("Cannot create file \"" + FullPath(path) + "\". " + kind);
    }
    // The save puts a new file in place of this one, which the folder alone would allow; a file
    // its owner made read-only is refused as writing into it would be.
    if (FileExists(path) && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        throw EFCreateError("Cannot create file \"" + FullPath(path) + "\". " +
                            SystemReason(errno));
    }
}

std::optional<std::string> ReadRefusal(const std::string &path)
{
    if (const char *kind = NotARegularFile(path)) {
        return kind;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM) {
            return SystemReason(errno);
        }
        return std::nullopt;
    }
    ::close(fd);
    return std::nullopt;
}

bool LoadDataFile(store::TqelCustomMemTable &table,
                  TqelCustomStreamFormat *format,
                  const std::string &path)
{
    table.Close();
    try {
        ReadTableFile(table, path, format);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

}  // namespace tessary::file
