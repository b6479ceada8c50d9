/*
 * Runs the tessary_cards commands against a card file. RunCards picks a command by its name and
 * its argument count. dump, filter and search load a CardTable and write JSON straight to `out`,
 * while write and the exchange commands return their text, which RunCards prints only once the try
 * block has ended without an exception. Any exception from a command becomes one line on `err`
 * with status 1, and an argument mistake prints the usage text with status 2. Each command builds
 * its own CardTable, so no state is kept between calls.
 */
#include "cli/cards_cli.h"

#include "cli/cards_json.h"
#include "cli/exchange_commands.h"

#include "file/data_file_lock.h"
#include "file/replace_file.h"
#include "file/search_text.h"
#include "file/stream.h"
#include "file/stream_format.h"
#include "file/table_io.h"
#include "store/memtable.h"

#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace tessary::cli {

namespace {

// Printed after every usage error; it repeats the usage block of HelpText, and the two are
// separate strings.
const char *const kUsage =
    "usage: tessary_cards dump FILE\n"
    "       tessary_cards write FILE < JSON\n"
    "       tessary_cards filter FILE EXPRESSION\n"
    "       tessary_cards search FILE (--names | --notes) TEXT\n"
    "       tessary_cards export FILE [--format vcard|csv] [--vcard-version 3.0|4.0]\n"
    "                            [--filter EXPRESSION]\n"
    "       tessary_cards import FILE INPUT... [--format vcard|csv]\n"
    "       tessary_cards --help\n";

// The card table as the program has it before it reads its data file: created with the card
// fields, opened, then closed so that the file's definitions make up its whole structure.
struct CardTable
{
    store::TqelMemTable table{"qelCards"};
    // load fills this beside the table, and DumpJson prints its stream version and index
    // definitions from it; Write passes it to TableFromJson and then to the writer.
    file::TqelBinaryStreamFormat format;

    CardTable()
    {
        store::DefineCardFields(table);
        table.Open();
        table.Close();
    }

    // Anything this throws passes up to RunCards, which prints it as one line with status 1.
    void load(const std::string &path) { file::ReadTableFile(table, path, &format); }
};

// The file is loaded whole before the first byte goes out, so a file that cannot be read
// prints nothing.
void Dump(const std::string &path, std::ostream &out)
{
    CardTable cards;
    cards.load(path);
    // DumpJson moves the table's cursor across every record; the newline ends its one line, which
    // DumpJson leaves open.
    DumpJson(cards.table, cards.format, out);
    out << "\n";
}

// Returns no text, so a successful write prints nothing. The input is parsed and checked in full
// before the lock is tried, so a bad document fails even while the file is in use, and the file is
// not touched for it.
std::string Write(const std::string &path, std::istream &in)
{
    // Reads standard input to its end, because TableFromJson takes the whole document as one
    // string.
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    CardTable cards;
    TableFromJson(text, cards.table, cards.format);
    // A running program would overwrite this at its next save, or this its cards.
    file::TDataFileLock lock(path);
    // Only Busy stops the write; any other result of TryLock lets it go on, and `lock` stays alive
    // through the replacement below.
    if (lock.TryLock() == file::TDataFileLock::Status::Busy) {
        throw std::runtime_error("The file " + path + " is in use by Varnowe Tessary Pro");
    }
    // The table goes out through the same format object that TableFromJson filled, so the
    // document's index definitions are written with the records.
    file::WriteFileReplacing(path, [&](file::TFileStream &stream) {
        file::WriteTableStream(cards.table, &stream, &cards.format);
    });
    return {};
}

// Every card is tested before the first line goes out, so a card the filter fails on prints
// nothing; the lines then go out in pieces instead of as one text of every card.
void Filter(const std::string &path, const std::string &expression, std::ostream &out)
{
    // Lines are gathered into pieces of about 256 KiB, and a piece is written once it reaches that
    // size; the extra quarter in the reserve leaves room for the line that crosses the limit.
    constexpr std::size_t kPiece = 256 * 1024;
    CardTable cards;
    cards.load(path);
    cards.table.SetFilter(expression);
    cards.table.SetFiltered(true);
    cards.table.VisibleRecords();
    std::string piece;
    piece.reserve(kPiece + kPiece / 4);
    // Walks the cards the filter lets through, from the first; each becomes one JSON array
    // followed by a newline.
    for (cards.table.First(); !cards.table.Eof(); cards.table.Next()) {
        piece += ValuesJson(cards.table);
        piece += '\n';
        if (piece.size() >= kPiece) {
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            piece.clear();
        }
    }
    // Writes what is left, which is empty when no card passed or the last line completed a piece.
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
}

// One line: a message that spans lines would not be one message to a script.
std::string OneLine(std::string message)
{
    // Each CR and each LF becomes one space, so "a\r\nb" turns into "a  b" with two spaces; every
    // other character stays as it is.
    for (char &c : message) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return message;
}

// Both the problem and the full usage text go to `err`; `out` gets nothing.
int Usage(std::ostream &err, const std::string &problem)
{
    err << "tessary_cards: " << problem << "\n" << kUsage;
    return kExitUsage;
}

}  // namespace

const char *HelpText()
{
    return R"(tessary_cards - inspect, write and search Varnowe Tessary Pro card files

usage: tessary_cards dump FILE
       tessary_cards write FILE < JSON
       tessary_cards filter FILE EXPRESSION
       tessary_cards search FILE (--names | --notes) TEXT
       tessary_cards export FILE [--format vcard|csv] [--vcard-version 3.0|4.0]
                            [--filter EXPRESSION]
       tessary_cards import FILE INPUT... [--format vcard|csv]
       tessary_cards --help

Every command reads and writes card files with the same engine as the program.

dump FILE
    Loads FILE as the program does and prints one JSON object on one line:
      {"version": V, "fields": [F...], "indexes": [I...], "records": [R...]}
    V is the file's stream version. Each F is
      {"name", "type", "size", "display_name", "edit_mask", "display_width",
       "required", "read_only", "kind", "default"}
    with the stored type name (such as "AutoInc", "String", "Memo", "DateTime") and
    kind name (such as "Data"). Each I is
      {"name", "fields", "display_name", "descending", "case_insensitive",
       "non_maintained", "unique"}.
    Each R is {"status": N, "values": [...]}: N is 0 unmodified, 1 modified,
    2 inserted, 3 deleted; the values follow the fields' order: null for a null
    field, integers, booleans, numbers for floats and date-times (a date-time is
    the day count since 30 December 1899, the time of day as the fraction, in the
    shortest text that reads back as the same number), strings (UTF-8) for text
    and memos (line breaks as stored: CR LF).

write FILE
    Reads one such object from standard input and writes FILE in the card file's
    format (stream version 251). The fields become the table's definitions (only
    "name" and "type" are needed; the others default to 0, false, "" and "Data",
    and "display_name" to the name); every record is added with its status.
    "version" is ignored. The file is written to a temporary file beside FILE and
    renamed over FILE only when complete. Malformed JSON, an unknown type or kind
    name, or a value of the wrong type for its field leaves FILE untouched, and so
    does a value the file would not give back: a NUL inside a text, a text longer
    than its field's size, a date-time of 0 in a required field, or (with the
    card fields) a NAME that two records share. FILE is not written while
    Varnowe Tessary Pro has it open.

filter FILE EXPRESSION
    Loads FILE, sets the table's filter to EXPRESSION and switches filtering on,
    then prints the values of each visible card, from the first, as one JSON
    array per line.

search FILE --names TEXT
search FILE --notes TEXT
    Like filter, with the expression the search panel builds from TEXT: the
    card's name (--names) or notes (--notes) contains TEXT, letters a to z
    matched without regard to case; "*", "?" and [sets] in TEXT are wildcards.
    Quotes in TEXT are taken literally (O'Brien's finds O'Brien's).

export FILE [--format vcard|csv] [--vcard-version 3.0|4.0] [--filter EXPRESSION]
    Loads FILE and prints its cards (those EXPRESSION lets through, with
    --filter) as vCard (version 3.0 unless 4.0 is asked for; the default format)
    or as CSV with the header Name,Mailing Address,Notes,Created.

import FILE INPUT... [--format vcard|csv]
    Adds the cards of each INPUT (vCard 2.1, 3.0 or 4.0, or CSV with a header
    row) to FILE, which is created when missing, and writes FILE as write does.
    The format follows each INPUT's extension (.vcf, .vcard, .csv, .txt) unless
    --format is given. Names are trimmed, shortened to 50 characters (the whole
    name then opens the notes) and numbered when taken: Name (2), Name (3)... Prints
    one JSON object: {"added": N, "names_changed": [{"from", "to"}...],
    "unread": [{"file", "entry", "line", "message"}...]}, the last listing the
    cards or rows that could not be read (the others are added).

Exit status: 0 on success; 1 when the operation fails, with the error's message
as one line on standard error and nothing on standard output; 2 for a usage error.
)";
}

int RunCards(const std::vector<std::string> &args,
             std::istream &in,
             std::ostream &out,
             std::ostream &err)
{
    if (args.empty()) {
        return Usage(err, "no command given");
    }
    const std::string &command = args[0];
    // Help is checked before the argument count, so --help followed by extra words still prints
    // the help to `out` with status 0.
    if (command == "--help" || command == "-h" || command == "help") {
        out << HelpText();
        return kExitOk;
    }
    // Holds text only from write and the exchange commands; the other commands have already
    // written to `out` when this is printed.
    std::string output;
    try {
        // Each command matches only with its exact argument count; a known name with the wrong
        // count falls to the branch below that reports wrong arguments.
        if (command == "dump" && args.size() == 2) {
            Dump(args[1], out);
        } else if (command == "write" && args.size() == 2) {
            output = Write(args[1], in);
        } else if (command == "filter" && args.size() == 3) {
            Filter(args[1], args[2], out);
        } else if (command == "search" && args.size() == 4 &&
                   (args[2] == "--names" || args[2] == "--notes")) {
            // --notes searches the Contents field. SearchFilterText builds the same expression the
            // search panel would, so search is filter with that expression.
            auto field =
                args[2] == "--names" ? file::SearchField::Names : file::SearchField::Contents;
            Filter(args[1], file::SearchFilterText(args[3], field), out);
        } else if (command == "export" || command == "import") {
            std::string problem;
            // export and import check their own arguments: a false return is a usage error with
            // RunExchange's message, while an exception from them is a failure like any other.
            if (!RunExchange(args, output, problem)) {
                return Usage(err, problem);
            }
        } else if (command == "dump" || command == "write" || command == "filter" ||
                   command == "search") {
            return Usage(err, "wrong arguments for " + command);
        } else {
            return Usage(err, "unknown command " + command);
        }
    } catch (const std::exception &e) {
        // The message is flattened to one line so that a script reads it as one error.
        err << OneLine(e.what()) << "\n";
        return kExitFailed;
    }
    out << output;
    out.flush();
    // If any write to `out` failed, the stream is no longer good, and a finished command still
    // ends with status 1, with no message on `err`.
    return out ? kExitOk : kExitFailed;
}

}  // namespace tessary::cli
