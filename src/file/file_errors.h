// Errors of the data file layer. Each carries exactly one message text, which is the text the
// user sees; the classes only let callers tell the failures apart.
#pragma once

#include <stdexcept>
#include <string>

namespace tessary::file {

class EStreamError : public std::runtime_error
{
public:
    explicit EStreamError(const std::string &message)
        : std::runtime_error(message)
    {}
};

// "Cannot create file \"%s\". %s" with the full path and the system's reason.
class EFCreateError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};

// "Cannot open file \"%s\". %s" with the full path and the system's reason.
class EFOpenError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};

// "Stream read error": the stream ended before a value did, or the system refused the read.
class EReadError : public EStreamError
{
public:
    EReadError()
        : EStreamError("Stream read error")
    {}
};

// "Stream write error": the stream took fewer bytes than it was given.
class EWriteError : public EStreamError
{
public:
    EWriteError()
        : EStreamError("Stream write error")
    {}
};

// "Invalid stream format" (bad signature) and "Invalid property value" (a tag that does not fit
// the value due).
class EFilerError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};

inline constexpr const char *kInvalidStreamFormat = "Invalid stream format";
inline constexpr const char *kInvalidPropertyValue = "Invalid property value";

// Failures of the file utilities (copy and delete checks).
class EFileUtilityError : public std::runtime_error
{
public:
    explicit EFileUtilityError(const std::string &message)
        : std::runtime_error(message)
    {}
};

// The full path of `path` (made absolute against the working folder), as messages show it.
std::string FullPath(const std::string &path);
// The system's reason text for an error number.
std::string SystemReason(int errorNumber);
// For an entry at `path` (links followed) that is neither a regular file nor a folder (a FIFO, a
// device, a socket), the reason it cannot be a card file, as in "It is a FIFO, not a regular
// file"; nullptr otherwise (also when nothing is there). Looks without opening it.
const char *NotARegularFile(const std::string &path);

}  // namespace tessary::file
