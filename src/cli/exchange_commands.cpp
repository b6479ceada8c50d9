/*
 * Runs the command-line export and import of cards between a card file and vCard or CSV text.
 * RunExchange parses the arguments with ParseOptions, then either loads the card file, optionally
 * filters it and returns the exported text, or works out each source file's format first and only
 * then imports. Import reads every source into one CardImporter, writes the whole table back over
 * the card file, and reports a JSON line of what was added, which names were changed and which
 * entries could not be read. CardFile holds the table and the stream format it was read with, so
 * the file is written back the same way.
 */
#include "cli/exchange_commands.h"

#include "exchange/card_transfer.h"

#include "file/file_errors.h"
#include "file/file_utils.h"
#include "file/replace_file.h"
#include "file/stream.h"
#include "file/stream_format.h"
#include "file/table_io.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

namespace tessary::cli {

namespace {

using exchange::Format;

// The parsed command line: the positional paths in order (for import the card file first, then the
// sources), plus the options.
struct Options
{
    std::vector<std::string> files;
    std::optional<Format> format;
    exchange::VCardVersion version = exchange::VCardVersion::V30;
    std::optional<std::string> filter;
};

// Reads the options after the command; false with `problem` set for one that does not fit.
bool ParseOptions(const std::vector<std::string> &args,
                  bool exporting,
                  Options &options,
                  std::string &problem)
{
    // Index 0 is the command itself, so parsing starts at 1.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &a = args[i];
        // An option that needs a value but is the last argument is not taken as an option here;
        // being a "--" word, it then falls to the wrong-option branch.
        const bool hasValue = i + 1 < args.size();
        if (a == "--format" && hasValue) {
            const std::string &v = args[++i];
            if (v != "vcard" && v != "csv") {
                problem = "unknown format " + v + " (vcard or csv)";
                return false;
            }
            options.format = v == "csv" ? Format::Csv : Format::VCard;
        } else if (exporting && a == "--vcard-version" && hasValue) {
            const std::string &v = args[++i];
            if (v != "3.0" && v != "4.0") {
                problem = "unknown vCard version " + v + " (3.0 or 4.0)";
                return false;
            }
            options.version =
                v == "4.0" ? exchange::VCardVersion::V40 : exchange::VCardVersion::V30;
        } else if (exporting && a == "--filter" && hasValue) {
            options.filter = args[++i];
        } else if (a.size() > 1 && a[0] == '-' && a.compare(0, 2, "--") == 0) {
            problem = "wrong option " + a + " for " + args[0];
            return false;
        } else {
            options.files.push_back(a);
        }
    }
    // Export takes exactly one file, the card file; import needs the card file and at least one
    // source. For example, "import cards a.vcf b.csv" gives three files and passes.
    if (exporting ? options.files.size() != 1 : options.files.size() < 2) {
        problem = "wrong arguments for " + args[0];
        return false;
    }
    return true;
}

// The format given, else the one the file name's extension names.
bool FormatFor(const Options &options,
               const std::string &path,
               Format &format,
               std::string &problem)
{
    // An explicit --format applies to every source file alike; only without it is each file's
    // extension looked at.
    if (options.format) {
        format = *options.format;
        return true;
    }
    if (const auto named = exchange::FormatOfFileName(path)) {
        format = *named;
        return true;
    }
    problem = "cannot tell the format of " + path + " from its name: give --format";
    return false;
}

struct CardFile
{
    // The table's fields are defined in the constructor before anything is read into it.
    store::TqelMemTable table{"qelCards"};
    file::TqelBinaryStreamFormat format;

    // The card file at `path`; an empty one when `createMissing` and there is none.
    CardFile(const std::string &path, bool createMissing)
    {
        store::DefineCardFields(table);
        std::error_code ec;
        // Import names a card file that may not exist yet; it then starts as an open, empty table
        // with the card fields. An error from exists is treated as the file being absent.
        if (createMissing && !std::filesystem::exists(path, ec)) {
            table.Open();
            return;
        }
        table.Open();
        table.Close();  // the file's definitions make up the structure, as a load does
        file::ReadTableFile(table, path, &format);
    }
};

std::string Export(const Options &options, Format format)
{
    CardFile cards(options.files[0], false);
    // The filter applies only to the table in memory; nothing is written back on export.
    if (options.filter) {
        cards.table.SetFilter(*options.filter);
        cards.table.SetFiltered(true);
    }
    return exchange::ExportCards(cards.table, format, options.version);
}

std::string Import(const Options &options, const std::vector<Format> &formats)
{
    const std::string &path = options.files[0];
    // Created in memory when missing; it first appears on disk when written below.
    CardFile cards(path, true);
    exchange::CardImporter importer(cards.table, LocalNow());
    exchange::ImportSummary summary;
    nlohmann::json unread = nlohmann::json::array();
    for (std::size_t i = 1; i < options.files.size(); ++i) {
        // formats holds one entry per source, so source files[i] uses formats[i - 1].
        const Format format = formats[i - 1];
        // A read or import failure throws out of here, before the card file below is written, so
        // the file on disk is left as it was.
        exchange::ReadResult read = exchange::ReadAll(format, file::ReadWholeFile(options.files[i]));
        importer.addAtOnce(read.contacts, summary);
        for (const exchange::ReadProblem &p : read.problems) {
            unread.push_back({{"file", options.files[i]},
                              {"entry", p.entry},
                              {"line", p.line},
                              {"message", p.describe(format)}});
        }
    }
    // The whole table, with every imported card, is written in one replacement after all sources
    // are read.
    file::WriteFileReplacing(path, [&](file::TFileStream &stream) {
        file::WriteTableStream(cards.table, &stream, &cards.format);
    });
    nlohmann::json changed = nlohmann::json::array();
    for (const exchange::NameChange &c : summary.namesChanged) {
        changed.push_back({{"from", c.from}, {"to", c.to}});
    }
    const nlohmann::json result = {
        {"added", summary.added.size()}, {"names_changed", changed}, {"unread", unread}};
    // One compact JSON line; any invalid UTF-8 in names or messages is replaced rather than
    // throwing.
    return result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

// Formats local time as text and parses it with the store's own date parser, so the value matches
// what that parser gives for typed dates.
double LocalNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    // Appends milliseconds: a tv_nsec of 123456789 gives ".123". The text is 23 characters at
    // most, well within the 40-byte buffer.
    std::snprintf(text + n, sizeof text - n, ".%03ld", now.tv_nsec / 1000000);
    // Stays 0 if ParseDateTime does not set it.
    double dateTime = 0;
    store::ParseDateTime(text, dateTime);
    return dateTime;
}

bool RunExchange(const std::vector<std::string> &args, std::string &output, std::string &problem)
{
    // Any command other than "export" is run as an import.
    const bool exporting = args[0] == "export";
    Options options;
    if (!ParseOptions(args, exporting, options, problem)) {
        return false;
    }
    if (exporting) {
        // Without --format, export writes vCard; the output has no file name to take a format
        // from.
        output = Export(options, options.format.value_or(Format::VCard));
        return true;
    }
    std::vector<Format> formats;
    // Every source's format is settled before anything is read or written, so one unknown
    // extension fails the whole command untouched. The card file itself (index 0) needs no format.
    for (std::size_t i = 1; i < options.files.size(); ++i) {
        Format format;
        if (!FormatFor(options, options.files[i], format, problem)) {
            return false;
        }
        formats.push_back(format);
    }
    output = Import(options, formats);
    return true;
}

}  // namespace tessary::cli
