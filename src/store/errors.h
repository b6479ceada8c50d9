// Exception classes of the card store. Each carries exactly one message text; nothing is logged.
#pragma once

#include <stdexcept>
#include <string>

namespace tessary::store {

// Errors of the dataset layer; messages that name the table carry the "qelCards: " prefix.
class EDatabaseError : public std::runtime_error
{
public:
    explicit EDatabaseError(const std::string &message)
        : std::runtime_error(message)
    {}
};

// The engine's own errors carry the message alone.
class EMemTableError : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

class EMemTableFatalError : public EMemTableError
{
public:
    using EMemTableError::EMemTableError;
};

class EMemTableInvalidRecord : public EMemTableFatalError
{
public:
    using EMemTableFatalError::EMemTableFatalError;
};

class EMemTableDupKey : public EMemTableError
{
public:
    using EMemTableError::EMemTableError;
};

class EMemTableFilterError : public EMemTableError
{
public:
    using EMemTableError::EMemTableError;
};

class EMemTableLocaleError : public EMemTableError
{
public:
    using EMemTableError::EMemTableError;
};

class EMemTableInvalidLocale : public EMemTableLocaleError
{
public:
    using EMemTableLocaleError::EMemTableLocaleError;
};

// An invalid LIKE pattern, found when a record is tested.
class EMaskException : public std::runtime_error
{
public:
    explicit EMaskException(const std::string &message)
        : std::runtime_error(message)
    {}
};

// A value that cannot be converted (for example a stored timestamp before year 1).
class EConvertError : public std::runtime_error
{
public:
    explicit EConvertError(const std::string &message)
        : std::runtime_error(message)
    {}
};

// printf-style formatting for messages; only %s, %d and %.8x are used by callers.
std::string Format(const char *pattern, const std::string &arg);
std::string Format(const char *pattern, long long arg);

}  // namespace tessary::store
