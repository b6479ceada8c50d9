// tessary_cards export and import as a script runs them: the real process, its output, its
// exit status, and FILE written whole or left as it was.
#include "file_test_util.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

namespace tessary::cli {
namespace {

using file::testing::ReadBytes;
using file::testing::TempDir;
using file::testing::WriteBytes;
using nlohmann::json;

// Runs the built tessary_cards program through the shell and checks what a script would see: the
// JSON summary or exported text on standard output, the exit status, and the bytes of the card
// file. Cards builds one quoted command line, reads the whole pipe into an Outcome and keeps the
// exit code. Each test works in a fresh TempDir, so cards.data starts absent and the first import
// creates it. Export and the refusal checks need that file, so each test imports before it exports
// or refuses.
struct Outcome
{
    int status = -1;
    std::string out;
};

// Runs tessary_cards with the arguments (each quoted for the shell); standard error is dropped.
Outcome Cards(const std::vector<std::string> &args)
{
    // The program path is a macro set by the build, used unquoted at the head of the command.
    std::string command = TESSARY_CARDS_EXE;
    for (const std::string &a : args) {
        command += " '";
        for (char c : a) {
            // Inside single quotes the shell expands nothing, so only a quote itself needs care:
            // it closes the span, adds an escaped quote and reopens, so O'Neil becomes
            // 'O'\''Neil'.
            command += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        command += "'";
    }
    // Error text is discarded so out holds standard output alone; the refusal cases depend on that
    // when they expect an empty out.
    command += " 2>/dev/null";
    Outcome run;
    FILE *pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    // fread returns 0 at the end of the stream, which ends the loop; output of any length is
    // gathered 4096 bytes at a time.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        run.out.append(buffer, n);
    }
    // pclose returns the shell's wait status, and WEXITSTATUS takes the exit code out of it.
    run.status = WEXITSTATUS(::pclose(pipe));
    return run;
}

class ExchangeCliTest : public ::testing::Test
{
protected:
    std::string sample(const std::string &name) const
    {
        return std::string(TESSARY_SAMPLES_DIR) + "/" + name;
    }

    TempDir dir;
};

TEST_F(ExchangeCliTest, ImportCreatesTheFileAndExportGivesTheCardsBack)
{
    const std::string data = dir / "cards.data";
    // The CSV and vCard samples hold two contacts and one, as reading_test.cpp shows, hence added
    // 3 and no renames into an empty file.
    Outcome run = Cards({"import", data, sample("phone_30.vcf"), sample("webmail.csv")});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(json::parse(run.out), json::parse(R"({"added": 3, "names_changed": [],
        "unread": []})"));

    // The same cards again: every name is taken now.
    run = Cards({"import", data, sample("phone_30.vcf")});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(json::parse(run.out)["names_changed"],
              json::parse(R"json([{"from": "Aiko Nakamura", "to": "Aiko Nakamura (2)"}])json"));

    // CSV rows end in CRLF, and a field with a comma or a line break is quoted, as both finds
    // below expect.
    run = Cards({"export", data, "--format", "csv", "--filter", "NAME <> 'Lena Fischer'"});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.out.substr(0, run.out.find("\r\n")), "Name,Mailing Address,Notes,Created");
    EXPECT_NE(run.out.find("\r\nAiko Nakamura (2),\"Apt 4, Bldg B\r\n"), std::string::npos);
    EXPECT_NE(run.out.find("\r\n\"Baker, Tom\",\"1 High St\r\nOxford OX1 1AA\r\nUK\""),
              std::string::npos);
    // The filter removed the whole card, so the name appears nowhere in the output.
    EXPECT_EQ(run.out.find("Lena"), std::string::npos);

    // The vCard export of the file imports into a new file as the same cards.
    run = Cards({"export", data, "--vcard-version", "4.0"});
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("VERSION:4.0\r\n"), std::string::npos);
    const std::string exported = dir / "all.vcf";
    WriteBytes(exported, run.out);
    const std::string copy = dir / "copy.data";
    ASSERT_EQ(Cards({"import", copy, exported}).status, 0);
    // Comparing two exports, rather than fixed text, checks that every field, creation dates
    // included, survives a vCard 4.0 round trip.
    EXPECT_EQ(Cards({"export", copy}).out, Cards({"export", data}).out);
}

TEST_F(ExchangeCliTest, UnreadCardsAreListedAndTheOthersAdded)
{
    const std::string input = dir / "damaged.vcf";
    WriteBytes(input,
               "BEGIN:VCARD\nFN:A\nEND:VCARD\nBEGIN:VCARD\nFN:B\nbroken\nEND:VCARD\n"
               "BEGIN:VCARD\nFN:C\nEND:VCARD\n");
    const Outcome run = Cards({"import", dir / "cards.data", input});
    ASSERT_EQ(run.status, 0);
    const json summary = json::parse(run.out);
    EXPECT_EQ(summary["added"], 2);
    ASSERT_EQ(summary["unread"].size(), 1u);
    EXPECT_EQ(summary["unread"][0]["entry"], 2);
    EXPECT_EQ(summary["unread"][0]["line"], 4);
    EXPECT_EQ(summary["unread"][0]["message"],
              "card 2 at line 4: line 6 is not a property: broken");
}

TEST_F(ExchangeCliTest, RefusalsLeaveTheFileAsItWas)
{
    const std::string data = dir / "cards.data";
    ASSERT_EQ(Cards({"import", data, sample("phone_30.vcf")}).status, 0);
    // Every refused run below must leave exactly these bytes.
    const std::string before = ReadBytes(data);
    const std::string unnamed = dir / "contacts";
    // No extension, so the name gives no format; the content is a one-column CSV with one row.
    WriteBytes(unnamed, "Name\nX\n");

    // Missing files and a filter that fails to parse exit with 1; wrong or missing arguments exit
    // with 2.
    const struct
    {
        const char *why;
        std::vector<std::string> args;
        int status;
    } kCases[] = {
        {"an input that is missing", {"import", data, dir / "missing.vcf"}, 1},
        {"a format the name does not tell", {"import", data, unnamed}, 2},
        {"an unknown format", {"import", data, unnamed, "--format", "ldif"}, 2},
        {"no input", {"import", data}, 2},
        {"an unknown vCard version", {"export", data, "--vcard-version", "2.1"}, 2},
        {"a card file that is missing", {"export", dir / "none.data"}, 1},
        {"a filter that does not parse", {"export", data, "--filter", "NAME ="}, 1},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.why);
        const Outcome run = Cards(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadBytes(data), before);
    }
    // The same file is accepted once --format names CSV, so the earlier refusals were about the
    // format alone.
    EXPECT_EQ(Cards({"import", data, unnamed, "--format", "csv"}).status, 0);
}

}  // namespace
}  // namespace tessary::cli
