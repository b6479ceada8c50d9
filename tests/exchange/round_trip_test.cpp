// Our own export read back: by our import into an empty card file (the same cards, dates
// included) and by independent readers (Python's vobject and csv modules).
#include "exchange_test_util.h"

#include "store/fields.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace tessary::exchange::testing {
namespace {

struct Card
{
    std::string name, address, notes;
    double created;
};

// Appends numbered lines of about fifty characters each, full of quotes, commas, semicolons, a
// backslash and CRLF, until there are at least 70000 characters, then cuts to exactly 70000, so
// the text usually ends partway through a line.
std::string LongNotes()
{
    std::string notes;
    for (int i = 0; notes.size() < 70000; ++i) {
        notes += "Line " + std::to_string(i) + ": \"quoted\", comma; semicolon \\ back\r\n";
    }
    notes.resize(70000);
    return notes;
}

std::string ManyLines()
{
    std::string address;
    for (int i = 1; i <= 20; ++i) {
        address += (i == 10 ? std::string() : "  line " + std::to_string(i) + "  ") + "\r\n";
    }
    return address + "last";
}

// Built once as a function-local static. The cards cover non-ASCII text (including a character
// outside the Basic Multilingual Plane), an empty address and empty notes, very long notes,
// quotes, commas, semicolons, backslashes, carets and a tab. The first date adds 250 ms as a
// fraction of a day (86400000 ms), so millisecond precision must survive the round trip.
const std::vector<Card> &Cards()
{
    static const std::vector<Card> cards = {
        {"M\u00fcller, J\u00fcrgen", "Hauptstra\u00dfe 5\r\n10115 Berlin",
         "Preis in \u20ac \U0001F600", 40000.5 + 250.0 / 86400000},
        {"Empty", "", "", 39983.5},
        {"Long notes", "x", LongNotes(), 1.0},
        {"Many lines", ManyLines(), "\r\n  indented\r\n\r\n", 45000.999},
        {"O\"Brien, \"Pat\", Jr.", "\"Quoted\"; 1, 2", "a^b\\n not a break", 2.25},
        {"Say \"hi\"; now\\back", "C:\\new\\note ^n", "tab\there", 3.0},
    };
    return cards;
}

class RoundTripTest : public ::testing::Test
{
protected:
    // Sets the auto-increment minimum to 1 before the first Append, so the cards' IDs start from 1
    // in the order of Cards().
    static void fill(store::TqelMemTable &table)
    {
        store::DefineCardFields(table);
        table.Open();
        table.SetAutoIncMinValue(1);
        for (const Card &c : Cards()) {
            table.Append();
            table.FieldByName("NAME").SetAsString(c.name);
            // Empty values are skipped so that their fields stay unset rather than holding an
            // empty string. The comparisons go through read(), so whatever an unset field reads as
            // is expected on both sides.
            if (!c.address.empty()) {
                table.FieldByName("MAILING_ADDRESS").SetAsString(c.address);
            }
            if (!c.notes.empty()) {
                table.FieldByName("TEXT").SetAsString(c.notes);
            }
            table.FieldByName("DATE_CREATED").SetAsDateTime(c.created);
            table.Post();
        }
    }

    // Walks the table from First to Eof in its own order. The expected values come from this same
    // reader on the source table, so the test compares against what the table stores, not against
    // the literals in Cards().
    static std::vector<Card> read(store::TqelMemTable &table)
    {
        std::vector<Card> cards;
        for (table.First(); !table.Eof(); table.Next()) {
            cards.push_back({table.FieldByName("NAME").AsString(),
                             table.FieldByName("MAILING_ADDRESS").AsString(),
                             table.FieldByName("TEXT").AsString(),
                             table.FieldByName("DATE_CREATED").AsDateTime()});
        }
        return cards;
    }

    // The independent reader's cards for an exported text.
    static nlohmann::json oracle(const char *kind, const std::string &text)
    {
        // The process ID and the kind go into the name, so concurrent runs and the different kinds
        // get separate files.
        const auto path = std::filesystem::temp_directory_path() /
                          ("tessary_oracle_" + std::to_string(::getpid()) + "." + kind);
        // Written in binary mode, so the exported line breaks reach the reader unchanged.
        std::ofstream(path, std::ios::binary) << text;
        const std::string command =
            std::string("/usr/bin/python3 ") + TESSARY_ORACLE + " " + kind + " " + path.string();
        std::string output;
        // If popen fails, output stays empty and json::parse throws, which fails the test.
        if (FILE *pipe = ::popen(command.c_str(), "r")) {
            char buffer[65536];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
                output.append(buffer, n);
            }
            EXPECT_EQ(::pclose(pipe), 0) << command;
        }
        // The file is removed before parsing, so a parse error still leaves nothing behind.
        std::filesystem::remove(path);
        return nlohmann::json::parse(output);
    }
};

TEST_F(RoundTripTest, OurExportImportsAsTheSameCardsAndReadsInOtherReaders)
{
    const struct
    {
        const char *what;
        Format format;
        VCardVersion version;
        const char *oracleKind;
    } kCases[] = {
        {"vCard 3.0", Format::VCard, VCardVersion::V30, "vcard"},
        {"vCard 4.0", Format::VCard, VCardVersion::V40, "vcard"},
        {"CSV", Format::Csv, VCardVersion::V30, "csv"},
    };

    // One source table is filled once and exported in every format.
    store::TqelMemTable source("qelCards");
    fill(source);
    const std::vector<Card> expected = read(source);
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string text = ExportCards(source, c.format, c.version);

        // A fresh, empty target for each format, so imports from earlier cases don't add to the
        // count.
        store::TqelMemTable target("qelCards");
        store::DefineCardFields(target);
        target.Open();
        // The import is given kNow, yet the created dates below must equal the source's, so
        // imported cards keep their exported dates.
        const ImportSummary summary = ImportCards(target, c.format, text, kNow);
        EXPECT_TRUE(summary.problems.empty());
        EXPECT_TRUE(summary.namesChanged.empty());
        const std::vector<Card> back = read(target);
        // Asserted rather than expected, so the indexing into back below stays in range.
        ASSERT_EQ(back.size(), expected.size());

        const nlohmann::json other = oracle(c.oracleKind, text);
        ASSERT_EQ(other.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].name);
            EXPECT_EQ(back[i].name, expected[i].name);
            EXPECT_EQ(back[i].address, expected[i].address);
            EXPECT_EQ(back[i].notes, expected[i].notes);
            EXPECT_EQ(back[i].created, expected[i].created);

            EXPECT_EQ(other[i]["name"], expected[i].name);
            // The independent readers are compared with LF-only forms of address and notes, while
            // our own import must give back the CRLF text exactly.
            EXPECT_EQ(other[i]["address"], ToLf(expected[i].address));
            EXPECT_EQ(other[i]["notes"], ToLf(expected[i].notes));
            EXPECT_EQ(other[i]["created"], FormatCreated(expected[i].created));
        }
        if (c.format == Format::VCard) {
            // "Family, Given" also fills N.
            EXPECT_EQ(other[0]["n"], nlohmann::json::array({"M\u00fcller", "J\u00fcrgen"}));
        }
    }
}

// Creation dates are written and read as the table itself formats and parses them.
TEST(CreatedDates, AgreeWithTheTable)
{
    for (double value : {0.0, 0.5, 39983.5, 46000.123456, 45000.999999, -1.25, -693593.0,
                         2958465.99999, 1.0 / 86400000}) {
        SCOPED_TRACE(value);
        // The table's text gets a 'T' at index 10 in place of the separator, and ".000" at offset
        // 19 is dropped, so whole seconds are written without a fraction.
        std::string expected = store::FormatDateTime(value);
        expected[10] = 'T';
        if (expected.compare(19, 4, ".000") == 0) {
            expected.resize(19);
        }
        const std::string written = FormatCreated(value);
        EXPECT_EQ(written, expected);
        std::string spaced = written;
        // The table's parser takes the space-separated form, so the 'T' is put back as a space
        // before it parses.
        spaced[10] = ' ';
        double parsed = 0;
        ASSERT_TRUE(store::ParseDateTime(spaced, parsed));
        EXPECT_EQ(ParseCreated(written), parsed);
    }
    // Rejected: a leap day in a non-leap year, hour 24, and junk after the fraction.
    for (const char *bad : {"2023-02-29T10:00:00", "2023-01-01T24:00:00", "2023-01-01T10:00:00.5x"}) {
        EXPECT_FALSE(ParseCreated(bad)) << bad;
    }
}

// The line-break conversions on short texts and on runs longer than one sixteen-byte step.
TEST(LineBreaks, EveryFormBecomesOneLineBreak)
{
    // Thirty-seven bytes is two sixteen-byte steps plus five, so the breaks between runs fall at
    // offsets that don't line up with a step.
    const std::string run(37, 'r');
    const struct
    {
        std::string text, lf, crlf;
    } kCases[] = {
        {"", "", ""},
        {"plain", "plain", "plain"},
        {"\r", "\n", "\r\n"},
        {"a\rb\r\nc\nd\n\r", "a\nb\nc\nd\n\n", "a\r\nb\r\nc\r\nd\r\n\r\n"},
        {"\r\r\n\n", "\n\n\n", "\r\n\r\n\r\n"},
        {run + "\r\n" + run + "\r" + run + "\n" + run, run + "\n" + run + "\n" + run + "\n" + run,
         run + "\r\n" + run + "\r\n" + run + "\r\n" + run},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ToLf(c.text), c.lf);
        std::string inPlace = c.text;
        ToLfInPlace(inPlace);
        EXPECT_EQ(inPlace, c.lf);
        EXPECT_EQ(ToCrLf(c.text), c.crlf);
        // The "x" prefix checks that AppendCrLf keeps what is already in the string.
        std::string appended = "x";
        AppendCrLf(appended, c.text);
        EXPECT_EQ(appended, "x" + c.crlf);
    }
}

TEST(VCardWriting, LongLinesAreFoldedWithinCharacters)
{
    // Forty ASCII bytes, then thirty two-byte UTF-8 sequences C3 A9 once the loop sets every
    // second byte to A9, so a fold by bytes alone would land inside a character.
    CardValues card{"Long", "", std::string(40, 'a') + std::string(60, '\xC3'), 0};
    for (std::size_t i = 40; i < card.notes.size(); i += 2) {
        card.notes[i + 1] = '\xA9';  // "©" repeated
    }
    std::string out;
    AppendVCard(card, VCardVersion::V30, out);
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find("\r\n", start);
        // Every physical line, the last included, must end in CRLF and hold at most 75 bytes
        // before it.
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - start, 75u);
        // A UTF-8 continuation byte has top bits 10, and no line may begin with one.
        EXPECT_NE(static_cast<unsigned char>(out[start]) & 0xC0, 0x80u)
            << "a fold split a character";
        start = end + 2;
    }
}

}  // namespace
}  // namespace tessary::exchange::testing
