// A small INI file reader and writer.
//
// The file is opened for each call and closed at its end; nothing is cached, so a change made
// by another program between two calls is seen by the next one. A write builds the whole new
// file in memory and replaces the old one at once (a new file beside it, forced to the disk,
// renamed over it), so the file is at every moment the old one or the new one. Text is UTF-8.
//
// Grammar of the lines that matter (every other line is kept as it stands):
//   section line:  [ name ]          blanks around the name are ignored
//   key line:      key = value       blanks around key and value are ignored
// Section and key names compare ASCII case-insensitively. Lines may end in LF, CR LF or a lone
// CR; a written file uses LF throughout.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessary::app {

// A write that the system refused. The message is "Unable to write to <path>".
class EIniFileError : public std::runtime_error
{
public:
    explicit EIniFileError(const std::string &message)
        : std::runtime_error(message)
    {}
};

// One key to set by IniFile::writeStrings.
struct IniEntry
{
    std::string section;
    std::string key;
    std::string value;
};

class IniFile
{
public:
    // A value read is cut to this many characters (Unicode code points).
    static constexpr std::size_t kMaxValueLength = 2047;

    explicit IniFile(std::string path)
        : m_path(std::move(path))
    {}

    const std::string &path() const { return m_path; }

    // Returns the value of the first `key` line in a section named `section`, with blanks around
    // it and one pair of enclosing single or double quotes removed, cut to kMaxValueLength.
    // Returns nullopt when the file, the section or the key is missing or the file cannot be
    // read. Never writes.
    std::optional<std::string> readString(const std::string &section, const std::string &key) const;

    // Sets `key` in `section` to `value` and writes the file back at once (writeStrings with one
    // entry).
    void writeString(const std::string &section, const std::string &key, const std::string &value);

    // Sets every entry in turn, then replaces the file once. An existing key line is replaced in
    // place; a new key goes after the last non-blank line of its section; a missing section is
    // appended at the end, a missing file is created (readable and writable by its owner only,
    // since it may say where the cards are written). All other lines stay, in their order. A
    // file that already holds exactly the new text is left alone.
    // Requires: no value holds a line break (std::invalid_argument, nothing written).
    // Throws EIniFileError when the file cannot be read back or the new one cannot be written;
    // the file is then exactly as it was before the call, and no temporary file is left.
    void writeStrings(const std::vector<IniEntry> &entries);

private:
    std::string m_path;
};

}  // namespace tessary::app
