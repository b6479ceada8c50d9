// The table operations that write a whole card table to a data file or stream and read it back.
#pragma once

#include <string>

namespace tessary::store {
class TqelCustomMemTable;
}

namespace tessary::file {

class TStream;
class TqelCustomStreamFormat;

// Writes the whole table to the file at `path`. The table must be open ("<table>: Cannot perform
// this operation on a closed dataset") and a format given (EMemTableError "No format
// specified."); otherwise the file is not touched. With sfSaveAppend and an existing file the
// bytes go to its end; else the file is created or emptied. The file is closed in every case.
// Throws EFCreateError / EFOpenError when the file cannot be had, EWriteError when it refuses
// bytes.
void WriteTableFile(store::TqelCustomMemTable &table,
                    const std::string &path,
                    TqelCustomStreamFormat *format);
// BeginSave, RunSave, then EndSave (also when RunSave failed; the failure then follows). A failure
// of BeginSave leaves nothing changed. The format keeps no reference to `stream` afterwards.
void WriteTableStream(store::TqelCustomMemTable &table,
                      TStream *stream,
                      TqelCustomStreamFormat *format);

// Opens the file at `path` for reading (EFOpenError "Cannot open file \"%s\". %s"), reads it
// with ReadTableStream and closes it in every case.
void ReadTableFile(store::TqelCustomMemTable &table,
                   const std::string &path,
                   TqelCustomStreamFormat *format);
// BeginLoad and RunLoad, then EndLoad in every case. After success the table is open with the
// file's fields and records in file order, the first record current, no record changed, and
// the auto-increment counter at max(largest ID read, AutoIncMinValue - 1). After a failure the
// table's contents are undefined and must not be used.
void ReadTableStream(store::TqelCustomMemTable &table,
                     TStream *stream,
                     TqelCustomStreamFormat *format);

}  // namespace tessary::file
