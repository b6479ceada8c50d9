// The program's settings file, tessary_pro.config in the program's settings folder (see
// program_folders.h).
//
// Layout, in the order the keys are read and written:
//   [form] top, left, width, height (integers), maximized (0 or 1)
//   [font] name (text), color (8 hex digits, 0x00BBGGRR), size (integer, points)
//   [data] data_file (path)
//   [help] help_file (path)
// The file is opened for each read or write and closed at its end; nothing is cached. It is the
// owner's only (it names where saves and restores go).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tessary::app {

// The values kept in the file. The defaults below are those of a missing file, except the two
// paths, which depend on the executable's folder (see DefaultSettings).
struct Settings
{
    // Outer bounds of the main window in screen pixels, in its normal (not maximized) state.
    int top = 100;
    int left = 100;
    int width = 644;
    int height = 579;
    bool maximized = false;
    // The Notes font. The color is 0x00BBGGRR (red in the lowest byte); values with the top bit
    // set are kept as the negative half of the 32-bit range.
    std::string fontName = "MS Sans Serif";
    std::int32_t fontColor = 0;
    int fontSize = 10;
    // Full paths; the program writes them back as they were read.
    std::string dataFileName;
    std::string helpFileName;

    friend bool operator==(const Settings &, const Settings &) = default;
};

// `folder` is the settings folder ending in "/" (one is added when it is missing).
std::string ConfigFileName(const std::string &folder);

// Every default, with dataFileName = folder + "mydata.data" (`folder` is the program's data
// folder) and helpFileName = `helpFile`, the installed user guide; an empty `helpFile` gives
// folder + "tessary_pro.chm".
Settings DefaultSettings(const std::string &folder, const std::string &helpFile = {});

// Reads every key; a missing file, section or key, or an integer that is not a number, gives
// that key's default (DefaultSettings(folder, helpFile)), and a color that is not hexadecimal
// gives black. Never writes, so a missing file stays missing.
Settings ReadSettings(const std::string &configPath,
                      const std::string &folder,
                      const std::string &helpFile = {});

// Writes every key in the order of the layout above and replaces the file once (see
// IniFile::writeStrings). While `settings.maximized` is true the four bounds are left as they
// are in the file, so the next start can restore the window to its last normal placement.
// Throws EIniFileError "Unable to write to <configPath>" when the file cannot be written; the
// previous file is then left whole.
void WriteSettings(const std::string &configPath, const Settings &settings);

// The value encodings, exposed for the window's own use and for tests.
// Integer: decimal with an optional sign; "0x"/"0X" followed by hex digits when the text is
// longer than 2 characters; "$" followed by hex digits. Hexadecimal covers 32 bits, the upper
// half reading as negative. Anything else, or a value out of range, gives nullopt.
std::optional<std::int32_t> ParseIniInteger(const std::string &text);
// Color: the text as hexadecimal digits only, 32 bits, the upper half reading as negative.
std::optional<std::int32_t> ParseIniColor(const std::string &text);
// Exactly 8 upper-case hex digits of the color's 32 bits.
std::string FormatIniColor(std::int32_t color);

}  // namespace tessary::app
