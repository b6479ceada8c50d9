#include "app/inifile.h"

#include "file/replace_file.h"
#include "file/stream.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace tessary::app {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The file as lines without their line ends, plus a byte-order mark kept aside so that it
// neither hides the first section nor gets lost on writing.
struct Lines
{
    std::optional<std::string> content;  // the bytes read; none for a missing file
    std::string bom;
    std::vector<std::string> lines;
};

std::string_view trimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The name of a section line, or nullopt for any other line.
std::optional<std::string_view> sectionName(std::string_view line)
{
    line = trimBlanks(line);
    if (line.empty() || line.front() != '[') {
        return std::nullopt;
    }
    const auto close = line.find(']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return trimBlanks(line.substr(1, close - 1));
}

struct KeyLine
{
    std::string_view key;
    std::string_view value;
};

// The key and raw value of a key line, or nullopt for section, comment and other lines.
std::optional<KeyLine> keyLine(std::string_view line)
{
    const auto trimmed = trimBlanks(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') {
        return std::nullopt;
    }
    const auto equals = trimmed.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    const auto key = trimBlanks(trimmed.substr(0, equals));
    if (key.empty()) {
        return std::nullopt;
    }
    return KeyLine{key, trimBlanks(trimmed.substr(equals + 1))};
}

// Reads the whole file. A missing file gives no lines; nullopt means it exists but cannot be
// read as a file.
std::optional<Lines> readLines(const std::string &path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return Lines{};
    }
    if (error || status.type() != std::filesystem::file_type::regular) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    Lines result;
    result.content = content;
    if (content.starts_with(kUtf8Bom)) {
        result.bom = kUtf8Bom;
        content.erase(0, kUtf8Bom.size());
    }
    // A lone CR ends a line as well: kept inside a value, it could never be written back.
    std::size_t start = 0;
    while (start < content.size()) {
        auto end = content.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = content.size();
        }
        result.lines.emplace_back(content, start, end - start);
        start = end + 1;
        if (end < content.size() && content[end] == '\r' && start < content.size() &&
            content[start] == '\n') {
            ++start;
        }
    }
    return result;
}

// Index of the first line of `key` in any section named `section`.
std::optional<std::size_t> findKey(const std::vector<std::string> &lines,
                                   std::string_view section,
                                   std::string_view key)
{
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionName(lines[i])) {
            inSection = equalsNoCase(*name, section);
        } else if (inSection) {
            const auto parsed = keyLine(lines[i]);
            if (parsed && equalsNoCase(parsed->key, key)) {
                return i;
            }
        }
    }
    return std::nullopt;
}

// Index just after the last non-blank line of the first section named `section`.
std::optional<std::size_t> sectionEnd(const std::vector<std::string> &lines,
                                      std::string_view section)
{
    std::optional<std::size_t> end;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionName(lines[i])) {
            if (end) {
                break;
            }
            if (equalsNoCase(*name, section)) {
                end = i + 1;
            }
        } else if (end && !trimBlanks(lines[i]).empty()) {
            end = i + 1;
        }
    }
    return end;
}

std::string unquoted(std::string_view value)
{
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == '"' || value.front() == '\'')) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

// Cuts UTF-8 text after `limit` code points.
void cutToCodePoints(std::string &text, std::size_t limit)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool startsCodePoint = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (startsCodePoint && count++ == limit) {
            text.resize(i);
            return;
        }
    }
}

}  // namespace

std::optional<std::string> IniFile::readString(const std::string &section,
                                               const std::string &key) const
{
    const auto file = readLines(m_path);
    if (!file) {
        return std::nullopt;
    }
    const auto index = findKey(file->lines, section, key);
    if (!index) {
        return std::nullopt;
    }
    std::string value = unquoted(keyLine(file->lines[*index])->value);
    cutToCodePoints(value, kMaxValueLength);
    return value;
}

void IniFile::writeString(const std::string &section,
                          const std::string &key,
                          const std::string &value)
{
    writeStrings({{section, key, value}});
}

void IniFile::writeStrings(const std::vector<IniEntry> &entries)
{
    for (const auto &entry : entries) {
        if (entry.value.find_first_of("\r\n") != std::string::npos) {
            throw std::invalid_argument("An INI value cannot hold a line break");
        }
    }
    const std::string failure = "Unable to write to " + m_path;
    // A file that exists but cannot be read would lose its other lines if written anyway.
    auto file = readLines(m_path);
    if (!file) {
        throw EIniFileError(failure);
    }
    auto &lines = file->lines;
    for (const auto &[section, key, value] : entries) {
        if (const auto index = findKey(lines, section, key)) {
            lines[*index] = std::string(keyLine(lines[*index])->key) + "=" + value;
        } else if (const auto end = sectionEnd(lines, section)) {
            lines.insert(lines.begin() + std::ptrdiff_t(*end), key + "=" + value);
        } else {
            lines.push_back("[" + section + "]");
            lines.push_back(key + "=" + value);
        }
    }

    std::string content = file->bom;
    for (const auto &line : lines) {
        content += line;
        content += '\n';
    }
    // Nothing to replace: a full disk or a read-only folder then costs no failure.
    if (file->content && *file->content == content) {
        return;
    }
    try {
        file::WriteFileReplacing(m_path, [&](file::TFileStream &stream) {
            stream.WriteBuffer(content.data(), content.size());
        });
    } catch (const std::exception &) {
        // The settings file's own message: the system's reason would name a temporary file.
        throw EIniFileError(failure);
    }
}

}  // namespace tessary::app
