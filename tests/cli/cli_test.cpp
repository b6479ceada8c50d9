// tessary_cards as a script uses it: dump and write round trips, exact errors and exit status,
// and FILE left untouched by a refused write.
#include "cli/cards_cli.h"
#include "file_test_util.h"

#include "file/data_file_lock.h"

#include <nlohmann/json.hpp>
#include <sstream>

namespace tessary::cli {
namespace {

using file::testing::Golden;
using file::testing::ReadBytes;
using file::testing::TempDir;
using file::testing::WriteBytes;
using nlohmann::json;

// What one in-process run returns: the exit status, and everything written to stdout and stderr.
struct Outcome
{
    int status = -1;
    std::string out;
    std::string err;
};

// Runs RunCards in-process with `input` as standard input. Output and errors are gathered from
// string streams.
Outcome Cards(const std::vector<std::string> &args, const std::string &input = {})
{
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    Outcome run;
    run.status = RunCards(args, in, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

class CardsTest : public ::testing::Test
{
protected:
    // Copies the named golden file into the test's folder and returns its path. Commands run
    // against the copy, never the shared golden.
    std::string golden(const char *name)
    {
        std::string path = dir / name;
        WriteBytes(path, Golden(name));
        return path;
    }

    TempDir dir;
};

TEST_F(CardsTest, DumpOfTheEmptyTable)
{
    // A table with no records still lists its five field definitions and empty index and record
    // arrays.
    Outcome run = Cards({"dump", golden("empty_table.bin")});
    ASSERT_EQ(run.status, 0) << run.err;
    json dump = json::parse(run.out);
    EXPECT_EQ(dump["version"], 251);
    EXPECT_EQ(dump["indexes"], json::array());
    EXPECT_EQ(dump["records"], json::array());
    ASSERT_EQ(dump["fields"].size(), 5u);
    // Every attribute of the NAME field is compared at once, so a renamed or missing key fails
    // here.
    EXPECT_EQ(dump["fields"][1], json::parse(R"({"name": "NAME", "type": "String", "size": 50,
        "display_name": "NAME", "edit_mask": "", "display_width": 50, "required": true,
        "read_only": false, "kind": "Data", "default": ""})"));
    EXPECT_EQ(dump["fields"][4]["type"], "DateTime");
    EXPECT_EQ(dump["fields"][4]["display_width"], 18);
}

TEST_F(CardsTest, DumpShowsValuesByType)
{
    // Values follow the field type: integer, string, null, memo text with its CR LF kept, and
    // date-time as a plain number.
    Outcome run = Cards({"dump", golden("four_cards.bin")});
    ASSERT_EQ(run.status, 0) << run.err;
    json records = json::parse(run.out)["records"];
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0], json::parse(R"({"status": 0,
        "values": [7, "Sample", null, "Line 1\r\nLine 2", 39983.5]})"));
    EXPECT_EQ(records[2]["status"], 1);
    EXPECT_EQ(records[2]["values"][1], "");
    EXPECT_EQ(records[2]["values"][4], 1);
    // Non-ASCII text comes out as UTF-8 bytes.
    EXPECT_EQ(records[3]["values"][1], "Andr\xC3\xA9");
    // Numbers are printed in their shortest form.
    EXPECT_NE(run.out.find(", 39983.5]"), std::string::npos);
}

TEST_F(CardsTest, WriteOfADumpGivesTheSameBytes)
{
    for (const char *name : {"empty_table.bin", "four_cards.bin"}) {
        SCOPED_TRACE(name);
        Outcome dump = Cards({"dump", golden(name)});
        ASSERT_EQ(dump.status, 0) << dump.err;
        std::string written = dir / "written.data";
        // The dump is fed to write as standard input. Write prints nothing on success, and the
        // file must match the golden byte for byte.
        Outcome write = Cards({"write", written}, dump.out);
        ASSERT_EQ(write.status, 0) << write.err;
        EXPECT_EQ(write.out, "");
        EXPECT_EQ(ReadBytes(written), Golden(name));
    }
}

TEST_F(CardsTest, WrittenJsonDumpsBackTheSame)
{
    // The version given here is 0, but the dump after writing shows 251, so write sets the version
    // itself. Everything else must come back unchanged: the int32 maximum, a negative ID, a
    // character outside the BMP given as a surrogate pair, null, statuses 1 and 3, and the index
    // flags.
    const json input = json::parse(R"({
        "version": 0,
        "fields": [
            {"name": "ID", "type": "AutoInc", "size": 0, "display_name": "Number",
             "edit_mask": "", "display_width": 6, "required": true, "read_only": true,
             "kind": "Data", "default": "1"},
            {"name": "NAME", "type": "String", "size": 50, "display_name": "NAME",
             "edit_mask": "", "display_width": 50, "required": true, "read_only": false,
             "kind": "Data", "default": ""},
            {"name": "DATE_CREATED", "type": "DateTime", "size": 0,
             "display_name": "DATE_CREATED", "edit_mask": "", "display_width": 18,
             "required": false, "read_only": false, "kind": "Data", "default": ""}
        ],
        "indexes": [
            {"name": "byName", "fields": "NAME", "display_name": "byName", "descending": true,
             "case_insensitive": true, "non_maintained": false, "unique": true}
        ],
        "records": [
            {"status": 1, "values": [2147483647, "\u00e9t\u00e9 \ud83d\udcc7", 45000.123]},
            {"status": 3, "values": [-5, "", null]}
        ]
    })");
    std::string path = dir / "cards.data";
    ASSERT_EQ(Cards({"write", path}, input.dump()).status, 0);
    Outcome dump = Cards({"dump", path});
    ASSERT_EQ(dump.status, 0) << dump.err;
    json expected = input;
    expected["version"] = 251;
    EXPECT_EQ(json::parse(dump.out), expected);
}

TEST_F(CardsTest, DumpEscapesTextsByteForByteAsTheJsonLibrary)
{
    std::string controls;
    // All control characters from 1 to 31. NUL is left out because texts refuse it.
    for (char c = 1; c < 0x20; ++c) {
        controls += c;
    }
    const std::string kTexts[] = {
        controls,
        "quote \" backslash \\ slash / delete \x7F",
        "\xC3\xA9t\xC3\xA9 \xF0\x9F\x93\x87 \"\xE2\x82\xAC\"\r\n",
    };
    // A single Memo field, so each text is one record with one value.
    json input = {{"fields", json::array({{{"name", "NAME"}, {"type", "Memo"}}})},
                  {"records", json::array()}};
    for (const std::string &text : kTexts) {
        input["records"].push_back({{"status", 0}, {"values", {text}}});
    }
    const std::string path = dir / "escapes.data";
    ASSERT_EQ(Cards({"write", path}, input.dump()).status, 0);
    Outcome dump = Cards({"dump", path});
    ASSERT_EQ(dump.status, 0) << dump.err;
    for (const std::string &text : kTexts) {
        SCOPED_TRACE(json(text).dump());
        // The dump's escaping must equal nlohmann::json's own, compared as the exact value array
        // in the output.
        EXPECT_NE(dump.out.find("\"values\": [" + json(text).dump() + "]}"), std::string::npos);
    }
}

TEST_F(CardsTest, RefusedWritesLeaveTheFileUntouched)
{
    // Three fields shared by the record cases: an AutoInc ID, a 50-character NAME and a DateTime
    // WHEN.
    const std::string fields = R"("fields": [{"name": "ID", "type": "AutoInc"},
        {"name": "NAME", "type": "String", "size": 50}, {"name": "WHEN", "type": "DateTime"}])";
    // Builds a whole document around the given records text.
    auto doc = [&](const std::string &records) {
        return "{" + fields + R"(, "records": [)" + records + "]}";
    };

    static const struct
    {
        const char *name;
        std::string input;
        std::string message;
    } kCases[] = {
        {"malformed", "{\"fields\": [",
         "Malformed JSON: parse error at line 1, column 13: syntax error while parsing value - "
         "unexpected end of input; expected '[', '{', or a literal"},
        {"not an object", "[]", "The JSON document must be an object"},
        {"no records", "{" + fields + "}", "The document: \"records\" is missing"},
        {"unknown type", R"({"fields": [{"name": "A", "type": "memo"}], "records": []})",
         "Unknown field type (memo)"},
        {"unknown kind",
         R"({"fields": [{"name": "A", "type": "Memo", "kind": "Big"}], "records": []})",
         "Unknown field kind (Big)"},
        {"text for an integer", doc(R"({"status": 0, "values": ["1", "A", null]})"),
         "Record 1, field ID: a 32-bit integer or null is expected"},
        {"integer too large", doc(R"({"status": 0, "values": [2147483648, "A", null]})"),
         "Record 1, field ID: a 32-bit integer or null is expected"},
        {"number for text", doc(R"({"status": 0, "values": [1, 2, null]})"),
         "Record 1, field NAME: a string or null is expected"},
        {"text for a date", doc(R"({"status": 0, "values": [1, "A", "2009-06-19"]})"),
         "Record 1, field WHEN: a number or null is expected"},
        {"date before year 1", doc(R"({"status": 0, "values": [1, "A", -700000]})"),
         "Record 1, field WHEN: a day count from -693593 to 2958465 is expected"},
        {"too few values", doc(R"({"status": 0, "values": [1]})"),
         "Record 1 has 1 values for 3 fields"},
        {"bad status",
         doc(R"({"status": 0, "values": [1, "A", null]}, {"status": 256, "values": []})"),
         "Record 2: \"status\" must be an integer from 0 to 255"},
        {"number too large for a double", doc(R"({"status": 0, "values": [1, "A", 1e999]})"),
         "Malformed JSON: number overflow parsing '1e999'"},
        {"NUL inside a text", doc(R"({"status": 0, "values": [1, "A\u0000B", null]})"),
         "Record 1, field NAME: a text cannot hold a NUL character"},
        {"text longer than its field",
         doc(R"({"status": 0, "values": [1, ")" + std::string(51, 'n') + R"(", null]})"),
         "Record 1, field NAME: at most 50 characters are allowed"},
        {"type the table cannot hold",
         R"({"fields": [{"name": "N", "type": "Integer"}], "records": []})",
         "Fielddef N (N) Datatype 3 not supported."},
    };

    // With the card fields: a required date-time of 0, and a name two cards share.
    const std::string cardFields =
        R"("fields": [{"name": "ID", "type": "AutoInc", "required": true},
        {"name": "NAME", "type": "String", "size": 50, "required": true},
        {"name": "DATE_CREATED", "type": "DateTime", "required": true}])";

    // Card-style fields marked required, for checks that need whole records.
    const struct
    {
        const char *name;
        std::string input;
        std::string message;
    } kCardCases[] = {
        {"date-time 0 in a required field",
         "{" + cardFields + R"(, "records": [{"status": 0, "values": [1, "A", 0]}]})",
         "Record 1, field DATE_CREATED: a date-time of 0 reads back as no value, and the field "
         "is required"},
        {"two cards of one name",
         "{" + cardFields + R"(, "records": [{"status": 0, "values": [1, "Smith", 1.5]},
            {"status": 0, "values": [2, "Jones", 1.5]}, {"status": 0, "values": [3, "Smith", 2]}]})",
         "Record 3, field NAME: \"Smith\" is already the name of record 1"},
    };

    std::string path = dir / "cards.data";
    // Both tables are joined into one list, so one loop checks every refusal.
    std::vector<std::tuple<const char *, std::string, std::string>> all;
    for (const auto &c : kCases) {
        all.emplace_back(c.name, c.input, c.message);
    }
    for (const auto &c : kCardCases) {
        all.emplace_back(c.name, c.input, c.message);
    }
    for (const auto &[name, input, message] : all) {
        // Rebinds the tuple as `c` so the loop body reads like the other table loops.
        const struct
        {
            const char *name;
            const std::string &input;
            const std::string &message;
        } c{name, input, message};

        SCOPED_TRACE(c.name);
        // Fresh known content before each case. A refused write must leave exactly these bytes.
        WriteBytes(path, "previous");
        Outcome run = Cards({"write", path}, c.input);
        // Every refusal exits with status 1, writes one line to stderr and nothing to stdout.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadBytes(path), "previous");
    }
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(CardsTest, WriteLeavesAFileTheProgramHoldsAlone)
{
    const std::string path = dir / "cards.data";
    WriteBytes(path, "previous");
    // Holds the file the way the running program does. Write must refuse it and leave the content
    // as it was.
    file::TDataFileLock running(path);  // as the program holds it while it runs
    ASSERT_EQ(running.TryLock(), file::TDataFileLock::Status::Held);
    Outcome run =
        Cards({"write", path},
              R"({"fields": [{"name": "A", "type": "String", "size": 5}], "records": []})");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "The file " + path + " is in use by Varnowe Tessary Pro\n");
    EXPECT_EQ(ReadBytes(path), "previous");
}

TEST_F(CardsTest, FailuresAreOneLineWithExitStatusOne)
{
    std::string cut = dir / "cut.data";
    // The first 300 bytes of a valid file. Reading it fails with a stream error.
    WriteBytes(cut, Golden("four_cards.bin").substr(0, 300));
    std::string missing = dir / "missing.data";

    static const struct
    {
        std::vector<std::string> args;
        std::string message;
    } kCases[] = {
        {{"dump", cut}, "Stream read error"},
        {{"dump", missing}, "Cannot open file \"" + missing + "\". No such file or directory"},
        {{"write", dir / "no/folder/x.data"}, ""},  // message checked below
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        // Every case gets a valid dump on stdin, so only the file argument can cause the failure.
        Outcome run = Cards(c.args, Cards({"dump", golden("empty_table.bin")}).out);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        ASSERT_FALSE(run.err.empty());
        // The only newline is the last character, so the error is one line.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1);
        if (!c.message.empty()) {
            EXPECT_EQ(run.err, c.message + "\n");
        } else {
            // The rest of the message comes from the system, so only its start is checked.
            EXPECT_TRUE(run.err.starts_with("Cannot create file \"")) << run.err;
        }
    }
}

TEST_F(CardsTest, UsageErrorsAndHelp)
{
    // Missing or extra arguments, an unknown option and an unknown command all exit with 2 and
    // print the usage on stderr.
    for (const std::vector<std::string> &args : {std::vector<std::string>{},
                                                 {"dump"},
                                                 {"dump", "a", "b"},
                                                 {"filter", "a"},
                                                 {"search", "a", "--name", "x"},
                                                 {"search", "a", "--names"},
                                                 {"frobnicate", "a"}}) {
        SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
        Outcome run = Cards(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("usage: tessary_cards"), std::string::npos);
    }
    // Help goes to stdout with status 0 and names every command and option.
    Outcome help = Cards({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char *word : {"dump FILE", "write FILE", "filter FILE EXPRESSION", "--names",
                             "--notes", "Exit status"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
}

TEST_F(CardsTest, TheExecutableReturnsTheStatus)
{
    // The path of the built executable, run through the shell.
    const std::string exe = TESSARY_CARDS_EXE;
    EXPECT_EQ(std::system((exe + " --help > /dev/null").c_str()), 0);
    // std::system returns a wait status, and WEXITSTATUS takes the exit code from it.
    EXPECT_EQ(WEXITSTATUS(std::system((exe + " frobnicate 2> /dev/null").c_str())), 2);
    std::string path = dir / "out.data";
    // Paths are quoted for the shell. Piping dump into write must reproduce the golden bytes.
    std::string command =
        exe + " dump '" + golden("four_cards.bin") + "' | " + exe + " write '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadBytes(path), Golden("four_cards.bin"));
}

TEST_F(CardsTest, FilterAndSearchListTheVisibleCards)
{
    const json input = json::parse(R"({"fields": [
        {"name": "ID", "type": "AutoInc"}, {"name": "NAME", "type": "String", "size": 50},
        {"name": "TEXT", "type": "Memo"}], "records": [
        {"status": 0, "values": [1, "O'Brien's Pub", "open late"]},
        {"status": 0, "values": [2, "Obrien", "it's here"]},
        {"status": 0, "values": [3, "Smith", null]}]})");
    std::string path = dir / "cards.data";
    ASSERT_EQ(Cards({"write", path}, input.dump()).status, 0);

    static const struct
    {
        std::vector<std::string> args;
        std::string out;
    } kCases[] = {
        {{"filter", path, "ID > 1"}, "[2, \"Obrien\", \"it's here\"]\n[3, \"Smith\", null]\n"},
        {{"search", path, "--names", "BRIEN"},
         "[1, \"O'Brien's Pub\", \"open late\"]\n[2, \"Obrien\", \"it's here\"]\n"},
        {{"search", path, "--names", "O'Brien's"}, "[1, \"O'Brien's Pub\", \"open late\"]\n"},
        {{"search", path, "--notes", "it's"}, "[2, \"Obrien\", \"it's here\"]\n"},
        {{"search", path, "--names", "x' OR 'a"}, ""},
        {{"search", path, "--notes", "late"}, "[1, \"O'Brien's Pub\", \"open late\"]\n"},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.args.back());
        Outcome run = Cards(c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
    // An incomplete filter expression exits with 1 and prints nothing to stdout.
    Outcome bad = Cards({"filter", path, "NAME = "});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "Expression expected but nothing found\n");
    Outcome mask = Cards({"search", path, "--names", "[z-"});
    EXPECT_EQ(mask.status, 1);
    EXPECT_EQ(mask.out, "");
    // The pattern is upper-cased and wrapped in '*' before the mask is checked.
    EXPECT_EQ(mask.err, "'*[Z-*' is an invalid mask at (6)\n");

    // A pattern that fails only at a later card: the cards before it are not printed either.
    const json late = json::parse(R"({"fields": [
        {"name": "ID", "type": "AutoInc"}, {"name": "NAME", "type": "String", "size": 50},
        {"name": "TEXT", "type": "Memo"}], "records": [
        {"status": 0, "values": [1, "a", "*"]}, {"status": 0, "values": [2, "b", "["]}]})");
    const std::string latePath = dir / "late.data";
    ASSERT_EQ(Cards({"write", latePath}, late.dump()).status, 0);
    // Card 1's pattern "*" matches, and card 2's "[" is an invalid mask. Empty stdout shows that
    // no card is printed until every card has been tested.
    Outcome failsLate = Cards({"filter", latePath, "NAME LIKE UPPER(TEXT)"});
    EXPECT_EQ(failsLate.status, 1);
    EXPECT_EQ(failsLate.out, "");
    EXPECT_EQ(failsLate.err, "'[' is an invalid mask at (2)\n");
}

}  // namespace
}  // namespace tessary::cli
