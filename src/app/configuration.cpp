/*
 * Reads and writes the program's settings through IniFile. ReadSettings builds the defaults first,
 * then reads each key through SettingsReader, which turns a missing key or unparsable text into
 * that default. WriteSettings collects every key as text in a list and hands the list to IniFile
 * in a single call. The integer and color encodings live in ParseIniInteger, ParseIniColor and
 * FormatIniColor, which share the digit parsers in the anonymous namespace.
 */
#include "app/configuration.h"

#include "app/inifile.h"

#include <cstdio>
#include <limits>
#include <string_view>
#include <vector>

namespace tessary::app {

namespace {

std::string withSlash(const std::string &folder)
{
    // An empty folder stays empty, so ConfigFileName("") gives the bare name "tessary_pro.config"
    // with no folder in front.
    return (folder.empty() || folder.back() == '/') ? folder : folder + "/";
}

// Hex digits only, at most 32 bits of value (leading zeros allowed).
std::optional<std::uint32_t> parseHex(std::string_view digits)
{
    if (digits.empty()) {
        return std::nullopt;
    }
    // The sum is kept in 64 bits so that overflow can be checked after each digit; leading zeros
    // keep the value at 0, so "00000000FF" still passes.
    std::uint64_t value = 0;
    for (const char c : digits) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value * 16 + std::uint64_t(digit);
        // Nine significant digits such as "100000000" pass the 32-bit maximum at the ninth digit
        // and are refused at that point.
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            return std::nullopt;
        }
    }
    return std::uint32_t(value);
}

std::optional<std::int32_t> parseDecimal(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // The negative limit is one larger: "-2147483648" reaches 2^31 and is accepted, while
    // "2147483648" is refused.
    const std::int64_t limit = negative ? std::int64_t(1) << 31 : (std::int64_t(1) << 31) - 1;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        if (value > limit) {
            return std::nullopt;
        }
    }
    // The negation is done in 64 bits before narrowing, so -2^31 fits without overflow.
    return std::int32_t(negative ? -value : value);
}

class SettingsReader
{
public:
    explicit SettingsReader(const std::string &path)
        : m_ini(path)
    {}

    // Text that is present but not a number falls back to the default just as a missing key does.
    int integer(const char *section, const char *key, int fallback) const
    {
        const auto text = m_ini.readString(section, key);
        const auto value = text ? ParseIniInteger(*text) : std::nullopt;
        return value ? *value : fallback;
    }

    std::string text(const char *section, const char *key, const std::string &fallback) const
    {
        return m_ini.readString(section, key).value_or(fallback);
    }

    std::int32_t color(const char *section, const char *key) const
    {
        // A missing key and a value that is not hexadecimal both give black.
        const auto text = m_ini.readString(section, key);
        const auto value = text ? ParseIniColor(*text) : std::nullopt;
        return value.value_or(0);
    }

private:
    IniFile m_ini;
};

}  // namespace

std::optional<std::int32_t> ParseIniInteger(const std::string &text)
{
    std::optional<std::uint32_t> hex;
    // Exactly "0x" has length 2, so it goes to parseDecimal and fails on the 'x'; "$" alone gives
    // parseHex an empty string, which also fails.
    if (text.size() > 2 && (text.starts_with("0x") || text.starts_with("0X"))) {
        hex = parseHex(std::string_view(text).substr(2));
    } else if (text.starts_with('$')) {
        hex = parseHex(std::string_view(text).substr(1));
    } else {
        return parseDecimal(text);
    }
    // The 32 bits are reinterpreted as signed: "$FFFFFFFF" gives -1 and "0x80000000" gives
    // -2147483648.
    return hex ? std::optional<std::int32_t>(std::int32_t(*hex)) : std::nullopt;
}

std::optional<std::int32_t> ParseIniColor(const std::string &text)
{
    const auto value = parseHex(text);
    return value ? std::optional<std::int32_t>(std::int32_t(*value)) : std::nullopt;
}

std::string FormatIniColor(std::int32_t color)
{
    char buffer[9];
    // Casting to unsigned first prints negative colors in two's complement, so -1 becomes
    // "FFFFFFFF" and reads back through ParseIniColor as -1; the buffer holds 8 digits plus the
    // terminator.
    std::snprintf(buffer, sizeof buffer, "%08X", static_cast<unsigned>(std::uint32_t(color)));
    return buffer;
}

std::string ConfigFileName(const std::string &folder)
{
    return withSlash(folder) + "tessary_pro.config";
}

Settings DefaultSettings(const std::string &folder, const std::string &helpFile)
{
    Settings settings;
    settings.dataFileName = withSlash(folder) + "mydata.data";
    settings.helpFileName = helpFile.empty() ? withSlash(folder) + "tessary_pro.chm" : helpFile;
    return settings;
}

Settings ReadSettings(const std::string &configPath,
                      const std::string &folder,
                      const std::string &helpFile)
{
    const Settings defaults = DefaultSettings(folder, helpFile);
    const SettingsReader file(configPath);
    Settings settings;
    settings.top = file.integer("form", "top", defaults.top);
    settings.left = file.integer("form", "left", defaults.left);
    settings.width = file.integer("form", "width", defaults.width);
    settings.height = file.integer("form", "height", defaults.height);
    settings.maximized = file.integer("form", "maximized", defaults.maximized ? 1 : 0) != 0;
    settings.fontName = file.text("font", "name", defaults.fontName);
    // No default is passed here; color() always falls back to 0, which equals the default
    // fontColor.
    settings.fontColor = file.color("font", "color");
    settings.fontSize = file.integer("font", "size", defaults.fontSize);
    settings.dataFileName = file.text("data", "data_file", defaults.dataFileName);
    settings.helpFileName = file.text("help", "help_file", defaults.helpFileName);
    return settings;
}

void WriteSettings(const std::string &configPath, const Settings &settings)
{
    std::vector<IniEntry> entries;
    // In the maximized state, only the maximized flag is written for [form].
    if (!settings.maximized) {
        entries.push_back({"form", "top", std::to_string(settings.top)});
        entries.push_back({"form", "left", std::to_string(settings.left)});
        entries.push_back({"form", "width", std::to_string(settings.width)});
        entries.push_back({"form", "height", std::to_string(settings.height)});
    }
    entries.push_back({"form", "maximized", settings.maximized ? "1" : "0"});
    entries.push_back({"font", "name", settings.fontName});
    entries.push_back({"font", "color", FormatIniColor(settings.fontColor)});
    entries.push_back({"font", "size", std::to_string(settings.fontSize)});
    entries.push_back({"data", "data_file", settings.dataFileName});
    entries.push_back({"help", "help_file", settings.helpFileName});
    // All entries go to writeStrings together rather than one call per key.
    IniFile(configPath).writeStrings(entries);
}

}  // namespace tessary::app
