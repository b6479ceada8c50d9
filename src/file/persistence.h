// Saving and loading the card file: the backup rotation, the save that never leaves a
// half-written data file, and the load that reports only whether it worked.
#pragma once

#include <optional>
#include <string>

namespace tessary::store {
class TqelCustomMemTable;
}

namespace tessary::file {

class TqelCustomStreamFormat;

// The data file's name with its extension (from the last "." after the last "/") replaced by
// ".backup"; a name without one gets ".backup" appended.
std::string BackupFileName(const std::string &dataFile);

// When a file exists at `path`, makes its backup hold what it holds: where the file system allows,
// the backup becomes a second name of that file (nothing is copied; a save replaces the data
// file by a new one, never writing into it); elsewhere a copy is written beside the backup,
// forced to the disk and renamed over it. Either way the backup is at every moment the old one
// or the whole new one. Failures: "Cannot open file ..." when the file cannot be read, then those
// of LinkFileReplacing, CopyFileChecked and WriteFileReplacing.
void RotateBackup(const std::string &path);

// Posts a pending edit or insertion, checks that `path` may be replaced (CheckReplaceable),
// rotates the backup, then writes every card to a new file beside `path`, forces it to the disk
// and renames it over `path`. For a symbolic link, all of this is done on its target, so the
// link keeps receiving saves. A failure at any step ends the save there and leaves the previous
// data file whole.
void SaveCardFile(store::TqelCustomMemTable &table,
                  TqelCustomStreamFormat *format,
                  const std::string &path);

// Where unsaved cards are kept when the program ends without being able to ask: beside the data
// file's target, "<target>.recovery", so never the data file or its backup.
std::string RecoveryFileName(const std::string &dataFile);

// Posts a pending edit (one that cannot be posted is dropped), then writes every card to the
// recovery file of `dataFile` as SaveCardFile writes a data file. The data file and its backup
// are not touched. Throws the errors of WriteFileReplacing.
void SaveRecoveryFile(store::TqelCustomMemTable &table,
                      TqelCustomStreamFormat *format,
                      const std::string &dataFile);

// Throws EFCreateError "Cannot create file \"<path>\". <reason>" when a file at `path` is not a
// regular file, or is one that this user may not write (its owner made it read-only): a save
// must not quietly replace what an in-place write would have been refused.
void CheckReplaceable(const std::string &path);

// Why the file at `path` cannot be read for a reason other than its content: it is not a regular
// file, or the system refuses this user (the reason's text, such as "Permission denied").
// Nullopt when it can be opened, or is missing. Never blocks, reads no byte.
std::optional<std::string> ReadRefusal(const std::string &path);

// Closes the table, then reads `path` into it. True when the file was read; false when reading
// failed in any way (the table's contents are then not to be used). A failure to close the
// table is not caught.
bool LoadDataFile(store::TqelCustomMemTable &table,
                  TqelCustomStreamFormat *format,
                  const std::string &path);

}  // namespace tessary::file
