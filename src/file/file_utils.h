// Small file-system helpers for the program's paths and its backup copy. They report problems by
// throwing; none shows anything or catches the errors of what it calls. Paths use "/".
#pragma once

#include <string>

namespace tessary::file {

class TStream;

// The folder of the running executable followed by exactly one "/" (just "/" for the root).
std::string ExecutableFolder();
// True when anything (file or folder) exists at `path` once trailing blanks and then one trailing
// "/" are removed.
bool FolderExists(const std::string &path);
// True when `path` names an entry that is not a folder.
bool FileExists(const std::string &path);
// The path that `path` names once every symbolic link along its last part is followed (also when
// the final target does not exist yet); `path` itself when it is no link. A save replaces this
// file, so a link keeps pointing at the cards. Gives up after 40 links (a loop) and returns the
// last path reached.
std::string ResolveLinks(const std::string &path);
// Copies the whole file at `source` over `destination`. Throws EFileUtilityError "Error copying
// file %s. Could not find file." when no file is at `source`, and "Error copying file %s. Could
// not find destination directory %s." when the destination's folder is missing; passes on
// "Cannot open file ...", "Cannot create file ...", "Stream read error" and "Stream write error".
// A destination already created keeps what was copied so far.
void CopyFileChecked(const std::string &source, const std::string &destination);
// Copies the whole file at `source` to the position of `out`, with the source errors of
// CopyFileChecked ("Error copying file %s. Could not find file.", "Cannot open file ...",
// "Stream read error") and "Stream write error" when `out` refuses bytes.
void CopyFileToStream(const std::string &source, TStream &out);
// Deletes the file at `path`. Throws EFileUtilityError "Error deleting file %s. Could not find
// file." when there is none, "Error deleting file %s." when the system refuses.
void DeleteFileChecked(const std::string &path);
// The whole file at `path` as bytes, with TFileStream's errors when it cannot be opened or read.
std::string ReadWholeFile(const std::string &path);

}  // namespace tessary::file
