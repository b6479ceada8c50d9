// Hand-made damaged data files and settings files, each with the exact outcome it must have.
// A damaged data file fails with one of the reader's own messages and never costs memory in
// proportion to a length it claims; a damaged settings file falls back to defaults silently.
#include "file_test_util.h"

#include "app/configuration.h"
#include "app/inifile.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <set>

// The largest single allocation while a damaged file is read, so that a claimed length of 2 GB
// in a small file shows up even where the allocation itself would succeed.
namespace {
// The largest size requested from the global operator new since the last reset; each damaged-file
// case resets it to 0.
std::atomic<std::size_t> g_largestAllocation{0};
}

// Replaces the global operator new for the whole test program. Every allocation records its size,
// then goes to malloc.
void *operator new(std::size_t size)
{
    std::size_t seen = g_largestAllocation.load(std::memory_order_relaxed);
    // On failure, compare_exchange_weak reloads `seen`, so the loop retries until the stored value
    // is at least `size`. It stops as soon as another thread has stored something larger.
    while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
    }
    // malloc(0) may return null, which would throw here. Asking for 1 byte instead gives a usable
    // pointer.
    if (void *p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

// The sized form of delete is also replaced, so that every release goes to free, matching the
// malloc in operator new.
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace tessary::file::testing {
namespace {

// The reader's three general messages. Cases compare them exactly, so each case shows which
// failure it gives, not just that it fails.
const char *const kReadError = "Stream read error";
const char *const kFormatError = "Invalid stream format";
const char *const kValueError = "Invalid property value";

// The card file's bytes up to and including its data-type header.
std::string Head()
{
    // Cases build damaged files by editing this prefix of the golden file, so they stay in step
    // with the real format.
    return Golden("empty_table.bin").substr(0, 238);
}

std::string Replaced(std::string bytes, const std::string &from, const std::string &to)
{
    // When `from` is missing, the case fails with the hex of the missing bytes and gets the bytes
    // unchanged, so one stale pattern does not disturb the other cases.
    const auto at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << Hex(from);
    return at == std::string::npos ? bytes : bytes.replace(at, from.size(), to);
}

// A card file holding the given record entries (hex).
std::string WithRecords(const std::string &recordsHex)
{
    return Head() + Bytes("01" + recordsHex + "00");
}

// One card entry with the ID value, the NAME value and the DATE_CREATED value given as hex.
std::string Card(const std::string &id,
                 const std::string &name = "06 01 41",
                 const std::string &created = "05 00 00 00 00 00 80 2f 9c 0e 40")
{
    // The default name and creation values give a card that loads. Each case replaces just one of
    // the three values to damage only that value.
    return "01 02 00 08 " + id + " 08 " + name + " 09 09 08 " + created + " 00 ";
}

// loadError, Golden and the other file helpers come from CardFileTest.
class DamagedDataFileTest : public CardFileTest
{
};

TEST_F(DamagedDataFileTest, EachDamageGivesItsMessage)
{
    const std::string head = Head();
    const std::string four = Golden("four_cards.bin");
    static const std::string kPadding(60, '\0');

    const struct
    {
        const char *what;
        std::string bytes;
        // An empty message means the file must load without error.
        std::string message;  // "" when the file loads
    } kCases[] = {
        {"empty file", "", kReadError},
        {"signature only", "TPF0", kReadError},
        {"three bytes of signature", "TPF", kReadError},
        {"wrong signature", "TPF1" + head.substr(4), kFormatError},
        {"not a card file at all", "PK\x03\x04" + kPadding, kFormatError},
        {"wrong tag for the field list", head.substr(0, 7) + "\x02" + head.substr(8), kValueError},
        {"unknown type name",
         Replaced(head,
                  "\x06\x07"
                  "AutoInc",
                  "\x06\x06"
                  "Cursor"),
         "Unknown field type (Cursor)"},
        {"type name in other case", Replaced(head, "\x06\x04Memo", "\x06\x04memo"),
         "Unknown field type (memo)"},
        {"empty type name",
         Replaced(head,
                  "\x06\x08"
                  "DateTime",
                  Bytes("06 00")),
         "Unknown field type ()"},
        // The closed card table keeps its fields, so a file without definitions loads as a
        // file without cards.
        {"no field definitions", Bytes("54 50 46 30 03 fb 00 01 00 01 00 01 02 00 00 01 00"), ""},
        {"2 GB text in a 100-byte file",
         Bytes("54 50 46 30 03 fb 00 01 0c ff ff ff 7f") + std::string(87, 'x'), kReadError},
        {"2 G wide characters", Bytes("54 50 46 30 03 fb 00 01 12 ff ff ff 7f") + kPadding,
         kReadError},
        {"negative UTF-8 length", Bytes("54 50 46 30 03 fb 00 01 14 ff ff ff ff") + kPadding,
         kReadError},
        {"short text past the end", WithRecords("01 02 00 08 02 01 08 06 ff 41 42"), kReadError},
        {"2 GB memo in a record",
         WithRecords(Card("02 01") + "01 02 00 08 02 02 08 06 01 41 08 0c ff ff ff 7f 41"),
         kReadError},
        {"unknown value tag", WithRecords(Card("30 01")), kValueError},
        {"64-bit integer for the ID", WithRecords(Card("13 01 00 00 00 00 00 00 00")), kValueError},
        {"text for the ID", WithRecords(Card("06 01 31")), kValueError},
        {"integer for the name", WithRecords(Card("02 01", "02 41")), kValueError},
        {"negative type header count",
         Replaced(head, Bytes("01 02 05 02 0e"), Bytes("01 02 ff 02 0e")), kValueError},
        {"huge type header count",
         Replaced(head, Bytes("01 02 05 02 0e"), Bytes("01 04 ff ff ff 7f 02 0e")) + Bytes("01 00"),
         kValueError},
        {"record list missing", head, kReadError},
        {"creation date beyond year 9999",
         WithRecords(Card("02 01", "06 01 41", "05 00 00 00 00 00 00 00 80 fe 7f")), kValueError},
        {"negative stream version",
         Replaced(head, Bytes("03 fb 00 01"), Bytes("02 ff 01")) + Bytes("01 00"), kValueError},
        {"huge stream version",
         Replaced(head, Bytes("03 fb 00"), Bytes("04 ff ff ff 7f")) + Bytes("01 00"), ""},
        {"negative ID and status",
         WithRecords("01 02 ff 08 02 fb 08 06 01 41 09 09 08 05 00 00 "
                     "00 00 00 80 2f 9c 0e 40 00"),
         ""},
        {"bytes after the end", four + "garbage", ""},
    };

    // The largest single allocation over all cases; each case starts from 0.
    std::size_t largest = 0;
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        g_largestAllocation = 0;
        // Compared exactly, so a case that loads when it should fail, or fails with another
        // message, shows its actual message.
        EXPECT_EQ(loadError(c.bytes), c.message);
        largest = std::max(largest, g_largestAllocation.load());
    }
    // 1 << 20 is 1 MiB. Any claimed length of about 2 GB that reached the allocator would go far
    // past it, even where the allocation would succeed.
    EXPECT_LT(largest, std::size_t(1) << 20) << "a claimed length was allocated";
}

TEST_F(DamagedDataFileTest, CutAnywhereIsAReadError)
{
    const std::string four = Golden("four_cards.bin");
    // Every prefix shorter than the whole file, from the empty file upward, must give the read
    // error. ASSERT stops at the first length that does not.
    for (std::size_t length = 0; length < four.size(); ++length) {
        SCOPED_TRACE(length);
        ASSERT_EQ(loadError(four.substr(0, length)), kReadError);
    }
}

// Every byte of a good file replaced by every tag value and by 0xFF: the file loads or fails with
// one of the reader's own messages, and nothing else happens.
TEST_F(DamagedDataFileTest, EveryByteChangedLoadsOrFailsCleanly)
{
    const std::string four = Golden("four_cards.bin");
    // Besides the three general messages and loading without error, two exact field messages are
    // allowed. Messages that name a field are matched by prefix below.
    const std::set<std::string> allowed = {kReadError,
                                           kFormatError,
                                           kValueError,
                                           "",
                                           "Couldnt determine field count for load.",
                                           "Field name missing"};
    // Each position is tried with each of these 16 values, so the golden file is loaded 16 times
    // per byte.
    static const unsigned char kValues[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x08,
                                            0x09, 0x0c, 0x12, 0x13, 0x14, 0x7f, 0x80, 0xff};
    for (std::size_t at = 0; at < four.size(); ++at) {
        for (unsigned char value : kValues) {
            // A fresh copy each time, so only one byte differs from the golden file.
            std::string bytes = four;
            bytes[at] = static_cast<char>(value);
            const std::string message = loadError(bytes);
            if (!allowed.count(message) && !message.starts_with("Unknown field type (") &&
                !message.starts_with("Duplicate field name")) {
                // Records position, value and message without stopping, so a single run lists
                // every bad byte.
                ADD_FAILURE() << "byte " << at << " = " << int(value) << ": " << message;
            }
        }
    }
}

// ---- Settings file ------------------------------------------------------------------------------

class DamagedSettingsTest : public ::testing::Test
{
protected:
    // Writes the bytes as the settings file and reads them with "/opt/t/", the same folder the
    // defaults below are built from, so a full fallback compares equal to them.
    app::Settings read(const std::string &bytes)
    {
        WriteBytes(path(), bytes);
        return app::ReadSettings(path(), "/opt/t/");
    }

    std::string path() const { return dir / "tessary_pro.config"; }

    TempDir dir;
};

TEST_F(DamagedSettingsTest, DamageFallsBackToDefaults)
{
    const app::Settings defaults = app::DefaultSettings("/opt/t/");
    const std::string longName(10000, 'n');

    const struct
    {
        const char *what;
        std::string bytes;
        // Each case checks either equality with the defaults or only the fields it concerns.
        void (*expect)(const app::Settings &s, const app::Settings &defaults);
    } kCases[] = {
        {"width not a number", "[form]\nwidth=abc\nheight=\nleft=12x\ntop=--1\n",
         [](const app::Settings &s, const app::Settings &d) {
             // Text, an empty value, trailing letters and a doubled sign all leave their fields at
             // the defaults.
             EXPECT_EQ(s, d);
         }},
        {"numbers beyond 32 bits",
         "[form]\nwidth=99999999999\nheight=0x1FFFFFFFF\nleft=$123456789\ntop=-2147483649\n",
         [](const app::Settings &s, const app::Settings &d) {
             EXPECT_EQ(s, d);
         }},
        {"32-bit extremes",
         "[form]\nwidth=2147483647\nheight=-2147483648\nleft=0xFFFFFFFF\n[font]\nsize=$80000000\n",
         [](const app::Settings &s, const app::Settings &) {
             // Decimal extremes are taken as they stand. The hexadecimal 0xFFFFFFFF and $80000000
             // are read as 32-bit patterns, giving -1 and the minimum.
             EXPECT_EQ(s.width, 2147483647);
             // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
             EXPECT_EQ(s.height, -2147483647 - 1);
             EXPECT_EQ(s.left, -1);
             EXPECT_EQ(s.fontSize, -2147483647 - 1);
         }},
        {"color not hexadecimal", "[font]\ncolor=red\n",
         [](const app::Settings &s, const app::Settings &) {
             // A color that is not hexadecimal reads as 0.
             EXPECT_EQ(s.fontColor, 0);
         }},
        {"color of nine digits", "[font]\ncolor=1000000FF\n",
         [](const app::Settings &s, const app::Settings &) {
             // Nine hexadecimal digits go beyond 32 bits and also give 0.
             EXPECT_EQ(s.fontColor, 0);
         }},
        {"binary bytes only", std::string("\x00\xff\xfe\x01[\x00]=\x00\n\x80", 11),
         [](const app::Settings &s, const app::Settings &d) {
             EXPECT_EQ(s, d);
         }},
        {"binary bytes in values",
         std::string("[font]\nname=a\x00\xff"
                     "b\nsize=1\x00"
                     "2\n",
                     26),
         [](const app::Settings &s, const app::Settings &d) {
             // The NUL and 0xFF bytes stay inside the name, which is 4 bytes long. The size "1",
             // NUL, "2" is not a number, so it keeps its default.
             EXPECT_EQ(s.fontName, std::string("a\x00\xff"
                                               "b",
                                               4));
             EXPECT_EQ(s.fontSize, d.fontSize);
         }},
        {"a lone CR inside a line",
         "[font]\rname=Arial\r\rsize=12\r\n[data]\r\ndata_file=/d/x\r\r\n",
         [](const app::Settings &s, const app::Settings &) {
             // Lone CRs work as line breaks, as do CRLF pairs, so all three keys are read even
             // though the empty lines fall between them.
             EXPECT_EQ(s.fontName, "Arial");
             EXPECT_EQ(s.fontSize, 12);
             EXPECT_EQ(s.dataFileName, "/d/x");
         }},
        {"10,000-character values", "[font]\nname=" + longName + "\n[data]\ndata_file=" + longName,
         [](const app::Settings &s, const app::Settings &) {
             // Both values are cut to IniFile::kMaxValueLength characters, as the shared
             // expectation for the font name and the data file name shows.
             EXPECT_EQ(s.fontName, std::string(app::IniFile::kMaxValueLength, 'n'));
             EXPECT_EQ(s.dataFileName, s.fontName);
         }},
        {"10,000-character section and key",
         "[" + longName + "]\n" + longName + "=1\n[form]\ntop=7",
         [](const app::Settings &s, const app::Settings &) {
             // An oversized section and key do not stop a later section from being read.
             EXPECT_EQ(s.top, 7);
         }},
        {"section never closed", "[form\ntop=7\n",
         [](const app::Settings &s, const app::Settings &d) {
             // An unclosed section header is ignored along with its key, so top keeps its default.
             EXPECT_EQ(s, d);
         }},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        const app::Settings s = read(c.bytes);
        c.expect(s, defaults);
        // What was read is written back at the next close; that must work and read the same.
        EXPECT_NO_THROW(app::WriteSettings(path(), s));
        app::Settings again = app::ReadSettings(path(), "/opt/t/");
        EXPECT_EQ(again, s);
    }
}

TEST_F(DamagedSettingsTest, AFolderInItsPlaceReadsDefaultsAndRefusesTheWrite)
{
    // A folder at the settings path reads as all defaults, and writing there fails.
    std::filesystem::create_directory(path());
    EXPECT_EQ(app::ReadSettings(path(), "/opt/t/"), app::DefaultSettings("/opt/t/"));
    try {
        app::WriteSettings(path(), app::DefaultSettings("/opt/t/"));
        ADD_FAILURE() << "no error";
    } catch (const std::exception &e) {
        // The message must be exactly this text, ending with the settings path.
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path());
    }
}

}  // namespace
}  // namespace tessary::file::testing
