/*
 * Drives a stream format over a table in three phases: begin, run and end. The format is always
 * detached from the table and stream before returning or rethrowing. The file variants open a file
 * stream and hand it to the stream variants.
 */
#include "file/table_io.h"

#include "file/stream.h"
#include "file/stream_format.h"
#include "store/errors.h"
#include "store/memtable.h"

#include <sys/stat.h>

namespace tessary::file {

using namespace store;

namespace {

void CheckFormat(const TqelCustomStreamFormat *format)
{
    if (format == nullptr) {
        throw EMemTableError("No format specified.");
    }
}

void CheckOpen(const TqelCustomMemTable &table)
{
    if (!table.Active()) {
        table.DatabaseError("Cannot perform this operation on a closed dataset");
    }
}

bool IsFile(const std::string &path)
{
    struct stat info
    {
    };

    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace

void WriteTableFile(TqelCustomMemTable &table,
                    const std::string &path,
                    TqelCustomStreamFormat *format)
{
    // Both checks come before the file is opened, so a closed table or a missing format leaves the
    // file untouched.
    CheckOpen(table);
    CheckFormat(format);
    // Appending needs the flag and an existing path that is not a directory; otherwise fmCreate
    // creates or empties the file.
    bool append = (format->sfAppend & sfSaveAppend) && IsFile(path);
    TFileStream file(path, append ? TFileMode::fmOpenReadWrite : TFileMode::fmCreate);
    WriteTableStream(table, &file, format);
    file.Close();
}

void WriteTableStream(TqelCustomMemTable &table, TStream *stream, TqelCustomStreamFormat *format)
{
    CheckFormat(format);
    CheckOpen(table);
    format->Attach(&table, stream);
    try {
        format->BeginSave();
    } catch (...) {
        format->Detach();
        throw;
    }
    try {
        format->RunSave();
    } catch (...) {
        // EndSave still runs so the format can finish, but its own failure is swallowed so that
        // the RunSave failure is the one that propagates.
        format->SetUnwinding();
        try {
            format->EndSave();
        } catch (...) {
        }
        format->Detach();
        throw;
    }
    try {
        format->EndSave();
    } catch (...) {
        format->Detach();
        throw;
    }
    format->Detach();
}

void ReadTableFile(TqelCustomMemTable &table,
                   const std::string &path,
                   TqelCustomStreamFormat *format)
{
    TFileStream file(path, TFileMode::fmOpenRead);
    ReadTableStream(table, &file, format);
}

void ReadTableStream(TqelCustomMemTable &table, TStream *stream, TqelCustomStreamFormat *format)
{
    CheckFormat(format);
    // Unlike saving, the table need not be open here, and a BeginLoad failure also goes through
    // the unwinding EndLoad.
    format->Attach(&table, stream);
    try {
        format->BeginLoad();
        format->RunLoad();
    } catch (...) {
        format->SetUnwinding();
        try {
            format->EndLoad();
        } catch (...) {
        }
        format->Detach();
        throw;
    }
    try {
        format->EndLoad();
    } catch (...) {
        format->Detach();
        throw;
    }
    format->Detach();
}

}  // namespace tessary::file
