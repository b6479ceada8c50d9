/*
 * Checks that ReadSettings turns a missing or partly filled INI file into the defaults plus
 * whatever keys parse, and that WriteSettings rewrites the file in place. The rewrite keeps
 * foreign lines, a byte-order mark and the stored bounds of a maximized window. Each test gets its
 * own empty temporary folder from SetUp, which TearDown removes. Tests put raw bytes in place with
 * writeFile, then look at them through read() or readFile(). Whole Settings values are compared
 * with EXPECT_EQ, and gtest finds the PrintTo above by argument-dependent lookup because it sits
 * in Settings' own namespace.
 */
#include "app/configuration.h"
#include "app/inifile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace tessary::app {

// Readable failures for whole-struct comparisons.
void PrintTo(const Settings &s, std::ostream *out)
{
    *out << "{top=" << s.top << " left=" << s.left << " width=" << s.width << " height=" << s.height
         << " maximized=" << s.maximized << " name=\"" << s.fontName
         << "\" color=" << FormatIniColor(s.fontColor) << " size=" << s.fontSize << " data=\""
         << s.dataFileName << "\" help=\"" << s.helpFileName << "\"}";
}

namespace {

namespace fs = std::filesystem;

// Each test works on a config file in a folder of its own, so no test sees another's file and a
// missing file means defaults.
class ConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test's name and the process id go into the folder name, so tests and runs of the
        // binary that overlap never share a folder.
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() /
                (std::string("tessary_config_") + info->name() + "_" + std::to_string(::getpid()));
        // Clears leftovers from an earlier run that stopped before TearDown, so every test starts
        // with no config file.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_folder = m_dir.string() + "/";
        // Built from the folder with its trailing "/"; the first test shows the same path comes
        // back without it.
        m_path = ConfigFileName(m_folder);
    }

    void TearDown() override { fs::remove_all(m_dir); }

    void writeFile(const std::string &content) const
    {
        // Binary mode lets "\r\n" and the byte-order mark reach the file unchanged. The temporary
        // stream closes at the end of the statement, so the bytes are on disk before the next
        // read.
        std::ofstream(m_path, std::ios::binary) << content;
    }

    // The file's first bytes, as many as `expected` has, so a failure shows what differs.
    std::string fileStart(const std::string &expected) const
    {
        // When the file is shorter, substr returns all of it, so the comparison fails and shows
        // the contents rather than throwing.
        return readFile().substr(0, expected.size());
    }

    std::string readFile() const
    {
        // Binary again, so CR LF line ends and the byte-order mark written by WriteSettings can be
        // checked byte for byte.
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    // The folder is passed so that the defaults for the data and help files are built from it, as
    // defaults() builds them.
    Settings read() const { return ReadSettings(m_path, m_folder); }

    Settings defaults() const { return DefaultSettings(m_folder); }

    fs::path m_dir;
    std::string m_folder;  // ends in "/", like the executable's folder
    std::string m_path;
};

// Reading a file that is not there yields the built-in values, and reading alone never creates the
// file.
TEST_F(ConfigTest, MissingFileGivesDefaultsAndStaysMissing)
{
    EXPECT_EQ(m_path, m_folder + "tessary_pro.config");
    // The folder given without a trailing "/" gives the same path, so ConfigFileName supplies the
    // separator itself.
    EXPECT_EQ(ConfigFileName(m_dir.string()), m_path);

    const Settings settings = read();
    EXPECT_EQ(settings.left, 100);
    EXPECT_EQ(settings.top, 100);
    EXPECT_EQ(settings.width, 644);
    EXPECT_EQ(settings.height, 579);
    EXPECT_FALSE(settings.maximized);
    EXPECT_EQ(settings.fontName, "MS Sans Serif");
    EXPECT_EQ(settings.fontColor, 0);
    EXPECT_EQ(settings.fontSize, 10);
    EXPECT_EQ(settings.dataFileName, m_folder + "mydata.data");
    EXPECT_EQ(settings.helpFileName, m_folder + "tessary_pro.chm");
    EXPECT_FALSE(fs::exists(m_path));
}

// Each case rewrites the same file and states the expected result as a change to the defaults. An
// empty lambda means the value was refused and the default stays.
TEST_F(ConfigTest, ValueEncodingsOnReading)
{
    static const struct
    {
        const char *file;
        void (*expect)(Settings &);  // turns the defaults into the expected settings
    } kCases[] = {
        {"[form]\nwidth=abc\n", [](Settings &) {}},
        {"[form]\nwidth=\n", [](Settings &) {}},
        {"[form]\nwidth=0x300\n",
         [](Settings &s) {
             // 0x300 is 3 * 256 = 768. The "0x", "0X" and "$" prefixes all read as hexadecimal,
             // while a bare prefix or trailing letters are refused.
             s.width = 768;
         }},
        {"[form]\nwidth=0X300\n",
         [](Settings &s) {
             s.width = 768;
         }},
        {"[form]\nwidth=$300\n",
         [](Settings &s) {
             s.width = 768;
         }},
        {"[form]\nwidth=0x\n", [](Settings &) {}},
        {"[form]\nwidth=$\n", [](Settings &) {}},
        {"[form]\nwidth=12px\n", [](Settings &) {}},
        {"[form]\ntop=-20\nleft=+7\n",
         [](Settings &s) {
             // A leading "-" or "+" is accepted on decimal numbers.
             s.top = -20, s.left = 7;
         }},
        {"[form]\ntop=-2147483648\n",
         [](Settings &s) {
             // The lowest 32-bit value is accepted. The next case, one past the highest, is
             // refused and top keeps its default.
             s.top = INT32_MIN;
         }},
        {"[form]\ntop=2147483648\n", [](Settings &) {}},
        {"[form]\ntop=$FFFFFFFF\nleft=$100000000\n",
         [](Settings &s) {
             // $FFFFFFFF fits in 32 bits and reads as the bit pattern -1. $100000000 needs 33
             // bits, so left is refused and stays at its default.
             s.top = -1;
         }},
        {"[form]\nmaximized=2\n",
         [](Settings &s) {
             // Any nonzero number reads as true; a word such as "yes" is no number and leaves the
             // default false.
             s.maximized = true;
         }},
        {"[form]\nmaximized=yes\n", [](Settings &) {}},
        {"[font]\ncolor=000000ff\n",
         [](Settings &s) {
             // The color is bare hexadecimal without a prefix, in either letter case, and may have
             // fewer than eight digits.
             s.fontColor = 0xFF;
         }},
        {"[font]\ncolor=80000008\n",
         [](Settings &s) {
             // 80000008 has the top bit set: 0x80000000 is INT32_MIN, plus 8.
             s.fontColor = INT32_MIN + 8;
         }},
        {"[font]\ncolor=FFFFFFFF\n",
         [](Settings &s) {
             s.fontColor = -1;
         }},
        {"[font]\ncolor=ff\n",
         [](Settings &s) {
             s.fontColor = 0xFF;
         }},
        {"[font]\ncolor=red\nsize=12\n",
         [](Settings &s) {
             // A refused color does not stop the other keys of its section from being read.
             s.fontSize = 12;
         }},
        {"[font]\ncolor=0x0000FF\n", [](Settings &) {}},
        {"[font]\ncolor=\n", [](Settings &) {}},
        {"[font]\ncolor=1FFFFFFFF\n", [](Settings &) {}},
        // Blanks around keys and values, one pair of quotes, letter case of names.
        {"[font]\n  name  =  \"Courier New\"  \n",
         [](Settings &s) {
             s.fontName = "Courier New";
         }},
        {"[font]\nname='Arial'\n",
         [](Settings &s) {
             s.fontName = "Arial";
         }},
        {"[font]\nname=\"Arial'\n",
         [](Settings &s) {
             // Quotes that do not match are kept as part of the value.
             s.fontName = "\"Arial'";
         }},
        {"[font]\nname=\"\"Arial\"\"\n",
         [](Settings &s) {
             // Only one outer pair of quotes is removed; inner quotes stay.
             s.fontName = "\"Arial\"";
         }},
        {"[font]\nname=\n",
         [](Settings &s) {
             // An empty name is taken as an empty string, whereas an empty number falls back to
             // the default.
             s.fontName = "";
         }},
        {"[ FORM ]\nWidth=700\n",
         [](Settings &s) {
             // Section and key names match in any letter case, and blanks inside the brackets are
             // ignored.
             s.width = 700;
         }},
        {"[data]\ndata_file = /srv/cards/my data.data \n",
         [](Settings &s) {
             // Blanks inside a value are kept; only those around it are trimmed.
             s.dataFileName = "/srv/cards/my data.data";
         }},
        // CR LF line ends and a byte-order mark.
        {"[form]\r\nwidth=700\r\n[font]\r\nname=Arial\r\nsize=12\r\n",
         [](Settings &s) {
             s.width = 700, s.fontName = "Arial", s.fontSize = 12;
         }},
        {"\xEF\xBB\xBF[form]\nheight=400\n",
         [](Settings &s) {
             s.height = 400;
         }},
        // A key counts only in its own section; the first of two keys wins; comments and
        // lines without "=" are no keys.
        {"[font]\nwidth=700\n[form]\n", [](Settings &) {}},
        {"width=700\n[form]\n", [](Settings &) {}},
        {"[form]\nwidth=700\nwidth=800\n[form]\nheight=400\n",
         [](Settings &s) {
             // The first width wins. A second [form] section still counts, so its height is read.
             s.width = 700, s.height = 400;
         }},
        {"[form]\n;width=700\nwidth 700\n", [](Settings &) {}},
    };

    // SCOPED_TRACE adds the file's text to any failure. The expected value is rebuilt from the
    // defaults each round, so one case's changes never leak into the next.
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.file);
        writeFile(c.file);
        Settings expected = defaults();
        c.expect(expected);
        EXPECT_EQ(read(), expected);
    }
}

TEST_F(ConfigTest, LongValuesAreCutTo2047Characters)
{
    // The name is 3000 characters and gets cut; the data file name is exactly at the limit and is
    // kept whole.
    writeFile("[font]\nname=" + std::string(3000, 'a') +
              "\n[data]\ndata_file=" + std::string(2047, 'b') + "\n");
    Settings settings = read();
    EXPECT_EQ(settings.fontName, std::string(2047, 'a'));
    EXPECT_EQ(settings.dataFileName, std::string(2047, 'b'));

    // Characters, not bytes: a two-byte character is never split.
    std::string name;
    // 2048 characters of two bytes each, 4096 bytes in all. The cut keeps 2047 characters, 4094
    // bytes.
    for (int i = 0; i < 2048; ++i) {
        name += "\xC3\xA9";
    }
    writeFile("[font]\nname=" + name + "\n");
    EXPECT_EQ(read().fontName, name.substr(0, 2 * 2047));
}

TEST_F(ConfigTest, FirstWriteCreatesEverySectionAndKeyInOrder)
{
    // On a missing file, WriteSettings emits all four sections with every key in a fixed order;
    // the color is written as eight hexadecimal digits.
    WriteSettings(m_path, defaults());
    EXPECT_EQ(readFile(),
              "[form]\ntop=100\nleft=100\nwidth=644\nheight=579\nmaximized=0\n"
              "[font]\nname=MS Sans Serif\ncolor=00000000\nsize=10\n"
              "[data]\ndata_file=" +
                  m_folder + "mydata.data\n[help]\nhelp_file=" + m_folder + "tessary_pro.chm\n");
    EXPECT_EQ(read(), defaults());
}

TEST_F(ConfigTest, WrittenValuesReadBackUnchanged)
{
    Settings settings = defaults();
    settings.top = -8;
    settings.left = 1920;
    settings.width = 1024;
    settings.height = 700;
    settings.fontName = "DejaVu Sans Mono";
    // INT32_MIN + 5 has the top bit set and must come out as 80000005, as the find below checks.
    settings.fontColor = INT32_MIN + 5;
    settings.fontSize = 14;
    settings.dataFileName = "/home/someone/cards/work.data";
    WriteSettings(m_path, settings);
    EXPECT_EQ(read(), settings);
    EXPECT_NE(readFile().find("\ncolor=80000005\n"), std::string::npos);
}

TEST_F(ConfigTest, ColorIsWrittenBackAsEightUpperCaseDigits)
{
    writeFile("[font]\ncolor=000000ff\n");
    // A rewrite writes the color anew in upper case, even when the stored text already meant the
    // same value.
    WriteSettings(m_path, read());
    const std::string file = readFile();
    EXPECT_NE(file.find("\ncolor=000000FF\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("000000ff"), std::string::npos) << file;
}

// While maximized, the write keeps the top, left, width and height already in the file and changes
// only maximized, so the window can return to its normal bounds.
TEST_F(ConfigTest, MaximizedWriteKeepsTheStoredBounds)
{
    writeFile("[form]\ntop=50\nleft=60\nwidth=700\nheight=500\nmaximized=0\n");
    Settings settings = read();
    settings.top = 0;
    settings.left = 0;
    settings.width = 1920;
    settings.height = 1080;
    settings.maximized = true;
    WriteSettings(m_path, settings);

    const std::string bounds =
        "[form]\ntop=50\nleft=60\nwidth=700\nheight=500\nmaximized=1\n[font]\n";
    EXPECT_EQ(fileStart(bounds), bounds);
    const Settings again = read();
    EXPECT_TRUE(again.maximized);
    EXPECT_EQ(again.top, 50);
    EXPECT_EQ(again.left, 60);
    EXPECT_EQ(again.width, 700);
    EXPECT_EQ(again.height, 500);
}

// With no file yet, a maximized write leaves the bounds out of [form], so reading gives the
// default top 100 rather than the 0 that was set.
TEST_F(ConfigTest, MaximizedFirstWriteLeavesTheBoundsOut)
{
    Settings settings = defaults();
    settings.maximized = true;
    settings.top = 0;
    WriteSettings(m_path, settings);
    const std::string start = "[form]\nmaximized=1\n[font]\n";
    EXPECT_EQ(fileStart(start), start);
    EXPECT_EQ(read().top, 100);
}

// A file written by hand, with CR LF line ends, a comment line, a foreign section and a line
// without "=".
TEST_F(ConfigTest, WriteKeepsOtherLinesAndTheirPlaces)
{
    writeFile(
        "; written by hand\r\n"
        "[Form]\r\n"
        "Width = 800\r\n"
        "theme=dark\r\n"
        "\r\n"
        "[extra]\r\n"
        "top=1\r\n"
        "note without equals\r\n"
        "[font]\r\n"
        "size=12\r\n");
    WriteSettings(m_path, read());
    // CR LF becomes LF. "Width" keeps its spelling while the blanks around "=" go. The missing
    // form keys follow that section's last key line, ahead of the blank line. [extra] is left
    // alone, even its top key. The missing keys of [font] come after size, and the missing
    // sections go at the end.
    EXPECT_EQ(readFile(),
              "; written by hand\n"
              "[Form]\n"
              "Width=800\n"
              "theme=dark\n"
              "top=100\n"
              "left=100\n"
              "height=579\n"
              "maximized=0\n"
              "\n"
              "[extra]\n"
              "top=1\n"
              "note without equals\n"
              "[font]\n"
              "size=12\n"
              "name=MS Sans Serif\n"
              "color=00000000\n"
              "[data]\n"
              "data_file=" +
                  m_folder +
                  "mydata.data\n"
                  "[help]\n"
                  "help_file=" +
                  m_folder + "tessary_pro.chm\n");
}

TEST_F(ConfigTest, ByteOrderMarkIsKept)
{
    writeFile("\xEF\xBB\xBF[form]\nwidth=700\n");
    WriteSettings(m_path, read());
    // The byte-order mark stays first, and the keys added to [form] follow width.
    const std::string start = "\xEF\xBB\xBF[form]\nwidth=700\ntop=100\nleft=100\n";
    EXPECT_EQ(fileStart(start), start);
    EXPECT_EQ(read().width, 700);
}

// Two paths that cannot be written: a folder standing where the file should be, and a file
// standing where a folder should be.
TEST_F(ConfigTest, RefusedWriteNamesTheFile)
{
    // Root may write anywhere, so the refusals come from paths no one can write.
    const std::string asFolder = m_folder + "tessary_pro.config";
    fs::create_directory(asFolder);
    const std::string underFile = m_folder + "plain/tessary_pro.config";
    std::ofstream(m_folder + "plain") << "x";

    for (const std::string &path : {asFolder, underFile}) {
        SCOPED_TRACE(path);
        try {
            WriteSettings(path, defaults());
            // Reached only when WriteSettings returned without throwing.
            ADD_FAILURE() << "no error";
        } catch (const EIniFileError &error) {
            EXPECT_STREQ(error.what(), ("Unable to write to " + path).c_str());
        }
        // After a refused write the path still reads as defaults.
        EXPECT_EQ(ReadSettings(path, m_folder), defaults());
    }
}

TEST_F(ConfigTest, ValueWithLineBreakIsRefused)
{
    Settings settings = defaults();
    settings.fontName = "Arial\n[data]";
    // A line break in a value would start a new line, here one that reads as a section.
    // WriteSettings throws before anything reaches the file, so the name read back is still the
    // default.
    EXPECT_THROW(WriteSettings(m_path, settings), std::invalid_argument);
    EXPECT_EQ(read().fontName, "MS Sans Serif");
}

}  // namespace
}  // namespace tessary::app
