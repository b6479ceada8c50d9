// Writing a file so that it is never seen half-written: the bytes go to a new file beside the
// target, are forced to the disk, and only then does the new file take the target's name.
#pragma once

#include <functional>
#include <string>

namespace tessary::file {

class TFileStream;

// Creates a temporary file in the folder of `path` (readable and writable by the owner only), lets
// `write` fill it, syncs it and renames it over `path`. When anything fails the temporary file is
// removed, `path` is left as it was and the error goes on to the caller (EFCreateError "Cannot
// create file \"<path>\". <reason>" when the temporary file cannot be created or the rename
// fails, EWriteError when syncing fails).
void WriteFileReplacing(const std::string &path, const std::function<void(TFileStream &)> &write);

}  // namespace tessary::file
