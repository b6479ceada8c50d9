// Reading the contacts of an exchange file a slice at a time, so that a long import can show
// its progress and stop between slices.
#pragma once

#include "exchange/contact.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tessary::exchange {

enum class Format { VCard, Csv };

// An entry (a card or a row) that could not be read; the entries around it are still read.
struct ReadProblem
{
    std::size_t entry = 0;  // 1-based: the n-th card or data row of the file
    std::size_t line = 0;   // 1-based line where the entry starts
    std::string message;

    // "card 3 at line 17: ..." or "row 3 at line 17: ...".
    std::string describe(Format format) const;
};

struct ReadResult
{
    std::vector<Contact> contacts;
    std::vector<ReadProblem> problems;
};

class ContactReader
{
public:
    virtual ~ContactReader() = default;
    // Reads up to `count` more entries into `into`; false once the whole input has been read.
    virtual bool readSome(std::size_t count, ReadResult &into) = 0;
    // How far the reading has come, in bytes of the text, out of total().
    virtual std::size_t position() const = 0;
    virtual std::size_t total() const = 0;
};

// A reader over a whole file's bytes, as it was read from the disk.
std::unique_ptr<ContactReader> MakeReader(Format format, std::string bytes);

// Reads every entry at once.
ReadResult ReadAll(Format format, std::string bytes);

}  // namespace tessary::exchange
