#include "exchange/vcard_writer.h"

#include "exchange/text_input.h"

#include <cstring>
#include <vector>

namespace tessary::exchange {

namespace {

constexpr std::size_t kLineBytes = 75;

// Appends the text with line breaks and the characters that separate values escaped.
void AppendEscaped(std::string &out, std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t stop = FindFirst<'\\', ',', ';', '\r', '\n'>(text, i);
        if (stop == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, stop - i));
        const char c = text[stop];
        i = stop + 1;
        if (c == '\r' || c == '\n') {
            out += "\\n";
            if (c == '\r' && i < text.size() && text[i] == '\n') {
                ++i;
            }
        } else {
            out += '\\';
            out += c;
        }
    }
}

// Appends a 4.0 parameter value: in quotes, with line breaks, quotes and carets written as ^n, ^'
// and ^^, and backslashes doubled.
void AppendCaretQuoted(std::string &out, std::string_view text)
{
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '^') {
            out += "^^";
        } else if (c == '\\') {
            out += "\\\\";  // producers write the value's escapes here too (\\n), so a reader
                            // undoes them
        } else if (c == '"') {
            out += "^'";
        } else if (c == '\r' || c == '\n') {
            out += "^n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += c;
        }
    }
    out += '"';
}

// Appends a content line folded before the 76th byte, never inside a UTF-8 sequence.
void AppendLine(std::string &out, std::string_view line)
{
    if (line.size() <= kLineBytes) {
        out.append(line);
        out += "\r\n";
        return;
    }
    // The pieces are copied into room made once: a piece is at least 72 bytes (a cut moves back
    // over at most three continuation bytes), so the folds are counted generously, and the room
    // left over is given back at the end.
    const std::size_t start = out.size();
    out.resize(start + line.size() + 3 * (line.size() / 71 + 2) + 2);
    char *to = out.data() + start;
    std::size_t limit = kLineBytes;
    while (line.size() > limit) {
        std::size_t cut = limit;
        while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        std::memcpy(to, line.data(), cut);
        std::memcpy(to + cut, "\r\n ", 3);
        to += cut + 3;
        line.remove_prefix(cut);
        limit = kLineBytes - 1;  // the continuation's blank counts
    }
    std::memcpy(to, line.data(), line.size());
    std::memcpy(to + line.size(), "\r\n", 2);
    to += line.size() + 2;
    out.resize(static_cast<std::size_t>(to - out.data()));
}

// Folds the content line that `out` holds from `start` on, as AppendLine does, where it stands:
// for the notes, which are most of the bytes, this saves a copy of them.
void FoldInPlace(std::string &out, std::size_t start)
{
    static thread_local std::vector<std::size_t> cuts;  // in the line, where a fold goes
    cuts.clear();
    const std::string_view line = std::string_view(out).substr(start);
    std::size_t from = 0, limit = kLineBytes;
    while (line.size() - from > limit) {
        std::size_t cut = limit;
        while (cut > 1 && (static_cast<unsigned char>(line[from + cut]) & 0xC0) == 0x80) {
            --cut;
        }
        from += cut;
        cuts.push_back(from);
        limit = kLineBytes - 1;  // the continuation's blank counts
    }
    const std::size_t size = line.size();
    out.resize(start + size + 3 * cuts.size() + 2);
    char *const base = out.data() + start;
    std::memcpy(base + size + 3 * cuts.size(), "\r\n", 2);
    // From the end: each piece moves up by three bytes for every fold before it.
    std::size_t end = size;
    for (std::size_t j = cuts.size(); j > 0; --j) {
        const std::size_t cut = cuts[j - 1];
        std::memmove(base + cut + 3 * j, base + cut, end - cut);
        std::memcpy(base + cut + 3 * (j - 1), "\r\n ", 3);
        end = cut;
    }
}

// "Family, Given" -> N's family and given names; empty when the name has another form.
bool SplitFamilyGiven(std::string_view name, std::string_view &family, std::string_view &given)
{
    const std::size_t comma = name.find(", ");
    if (comma == std::string_view::npos || comma == 0 ||
        name.find(',', comma + 1) != std::string_view::npos || comma + 2 >= name.size()) {
        return false;
    }
    family = name.substr(0, comma);
    given = name.substr(comma + 2);
    return true;
}

}  // namespace

void AppendVCard(const CardView &card, VCardVersion version, std::string &out)
{
    const bool v40 = version == VCardVersion::V40;
    out += v40 ? "BEGIN:VCARD\r\nVERSION:4.0\r\n" : "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    // Each content line is put together in `line`, which keeps its room from line to line and
    // card to card, then folded into `out`.
    static thread_local std::string line;
    line.assign("FN:");
    AppendEscaped(line, card.name);
    AppendLine(out, line);
    std::string_view family, given;
    if (SplitFamilyGiven(card.name, family, given)) {
        line.assign("N:");
        AppendEscaped(line, family);
        line += ';';
        AppendEscaped(line, given);
        line += ";;;";
        AppendLine(out, line);
    } else if (!v40) {
        out += "N:;;;;\r\n";  // required in 3.0
    }
    if (!card.mailingAddress.empty()) {
        if (v40) {
            line.assign("ADR;LABEL=");
            AppendCaretQuoted(line, card.mailingAddress);
            line += ":;;";
            AppendEscaped(line, card.mailingAddress);
            line += ";;;;";
            AppendLine(out, line);
        } else {
            line.assign("ADR:;;");
            AppendEscaped(line, card.mailingAddress);
            const std::size_t street = line.size();
            line += ";;;;";
            AppendLine(out, line);
            // LABEL holds the same escaped text as the street.
            line.replace(0, 6, "LABEL:");
            line.resize(street);
            AppendLine(out, line);
        }
    }
    if (!card.notes.empty()) {
        const std::size_t start = out.size();
        out += "NOTE:";
        AppendEscaped(out, card.notes);
        FoldInPlace(out, start);
    }
    line.assign("X-TESSARY-CREATED:");
    AppendCreated(line, card.dateCreated);
    AppendLine(out, line);
    out += "END:VCARD\r\n";
}

}  // namespace tessary::exchange
