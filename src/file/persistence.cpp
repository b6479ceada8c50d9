#include "file/persistence.h"

#include "file/file_utils.h"
#include "file/replace_file.h"
#include "file/stream.h"
#include "file/table_io.h"
#include "store/memtable.h"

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

void SaveCardFile(store::TqelCustomMemTable &table,
                  TqelCustomStreamFormat *format,
                  const std::string &path)
{
    if (table.State() == store::dsEdit || table.State() == store::dsInsert) {
        table.Post();
    }
    RotateBackup(path);
    WriteFileReplacing(path, [&](TFileStream &stream) {
        WriteTableStream(table, &stream, format);
    });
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
