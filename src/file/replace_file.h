// Writing a file so that it is never seen half-written: the bytes go to a new file beside the
// target, are forced to the disk, and only then does the new file take the target's name.
#pragma once

#include <functional>
#include <string>

namespace tessary::file {

class TFileStream;

// Creates a temporary file "<path>.tmpXXXXXXXX" (eight hex digits) in the folder of `path`
// (readable and writable by the owner only), lets `write` fill it, syncs it and renames it over
// `path`. When `path` is a symbolic link, all of this happens beside and over its target instead,
// so the link stays. When anything fails the temporary file is
// removed, `path` is left as it was and the error goes on to the caller (EFCreateError "Cannot
// create file \"<path>\". <reason>" when the temporary file cannot be created or the rename
// fails, EWriteError when syncing fails).
void WriteFileReplacing(const std::string &path, const std::function<void(TFileStream &)> &write);

// Makes `path` a second name of the file at `source` without copying a byte: a link made beside
// `path` is renamed over it, so `path` is at every moment either what it was or the whole file.
// Returns false, with `path` as it was, when the file system keeps no second names (the caller
// then copies); throws EFCreateError "Cannot create file \"<path>\". <reason>" for any other
// failure. Nothing is left beside `path` in either case.
bool LinkFileReplacing(const std::string &source, const std::string &path);

// Removes the temporary files that a killed WriteFileReplacing or LinkFileReplacing left beside
// (the target of) `path`: "<name>.tmp" followed by eight hex digits, nothing else. Call it only
// while no other process can be writing `path` (its data file's lock held). Failures are ignored.
void RemoveLeftTemporaries(const std::string &path);

}  // namespace tessary::file
