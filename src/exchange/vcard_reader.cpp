/*
 * Reads vCard 2.1, 3.0 and 4.0 text card by card into contacts. VCardReader cuts the text into
 * physical lines and collects each run from BEGIN:VCARD to END:VCARD. CardParser then unfolds
 * those lines, splits each one into group, name, parameters and value, and maps known properties
 * onto a Contact. It makes three passes over the properties: first the X-ABLabel labels by group,
 * then every property, then LABEL properties, which attach to addresses already read. The string
 * views point into the reader's text or into the Scratch that all cards share, and a card that
 * cannot be parsed becomes a ReadProblem instead of ending the read.
 */
#include "exchange/vcard_reader.h"

#include "exchange/text_input.h"

#include "file/text_codec.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace tessary::exchange {

namespace {

// A card that cannot be read; the message says where.
struct CardError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Upper-cases ASCII letters only and ignores the locale, so UTF-8 bytes above 127 pass through
// unchanged.
char UpperByte(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// ASCII letters compared without their case; `upper` is written in upper case.
bool SameUpper(std::string_view text, std::string_view upper)
{
    if (text.size() != upper.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (UpperByte(text[i]) != upper[i]) {
            return false;
        }
    }
    return true;
}

bool StartsUpper(std::string_view text, std::string_view upper)
{
    return text.size() >= upper.size() && SameUpper(text.substr(0, upper.size()), upper);
}

// A plain scan that tries every start position; it is used on short texts such as parameter lists.
bool ContainsUpper(std::string_view text, std::string_view upper)
{
    for (std::size_t i = 0; i + upper.size() <= text.size(); ++i) {
        if (SameUpper(text.substr(i, upper.size()), upper)) {
            return true;
        }
    }
    return false;
}

// Lower-cased names serve as map keys for groups and as the kinds shown to the user.
std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char &c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Every byte up to and including the space counts as blank, so CR, tab and other control bytes are
// trimmed too.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) {
        text.remove_suffix(1);
    }
    return text;
}

bool IsLine(std::string_view line, std::string_view word)
{
    // A quick test on the first byte: "FN:Ann" fails against "END:VCARD" without any trimming.
    // Lines that start with a blank or with 0xEF, the first byte of the mark, take the full test.
    if (!line.empty() && UpperByte(line[0]) != word[0] && static_cast<unsigned char>(line[0]) > 32 &&
        line[0] != '\xEF') {
        return false;  // most lines: a property that starts with another letter
    }
    if (line.substr(0, 3) == "\xEF\xBB\xBF") {
        line.remove_prefix(3);  // files joined end to end keep each one's byte-order mark
    }
    return SameUpper(Trim(line), word);
}

// A line as the card's folding makes it: a view of the file where a line stands alone, else a
// piece of the joined lines, whose place is known only once every line is joined.
struct LogicalLine
{
    std::string_view view;
    // A joined line keeps an offset and size rather than a view, because later appends to
    // Scratch::unfolded may reallocate it and leave earlier views dangling.
    std::size_t offset = 0, size = 0;
    bool joined = false;
    // The file line of the line's first physical line, used in error messages.
    std::size_t line = 0;
};

struct Param
{
    std::string_view key;  // as written; compared without case
    std::string_view value;
};

// A content line taken apart. The views point into the file's text or into the card's scratch
// room, which live until the card has been read.
struct Property
{
    std::string_view group;  // "item1" of "item1.ADR"; empty when none
    std::string_view name;   // as written
    // Indices rather than a view, since Scratch::params keeps growing while properties are parsed
    // and may reallocate.
    std::size_t firstParam = 0, params = 0;  // in the card's parameter list
    std::string_view value;
    std::size_t line = 0;
};

// RFC 6868 in 4.0 parameter values: ^n a line break, ^' a double quote, ^^ a caret.
std::string DecodeCaret(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A caret before any other byte is kept as written: "^x" stays "^x".
        if (value[i] == '^' && i + 1 < value.size() &&
            (value[i + 1] == 'n' || value[i + 1] == '\'' || value[i + 1] == '^')) {
            out += value[i + 1] == 'n' ? '\n' : value[i + 1] == '\'' ? '"' : '^';
            ++i;
        } else {
            out += value[i];
        }
    }
    return out;
}

// Appends the value with its escapes undone: \n and \N a line break, \, \; \\ and \: the
// character. 2.1 escapes nothing but the semicolon.
void AppendUnescaped(std::string &out, std::string_view value, bool v21)
{
    out.reserve(out.size() + value.size());
    std::size_t i = 0;
    while (i < value.size()) {
        // Text up to the next backslash or CR is appended in one piece.
        const std::size_t stop = FindFirst<'\\', '\r'>(value, i);
        if (stop == std::string_view::npos) {
            out.append(value.substr(i));
            break;
        }
        out.append(value.substr(i, stop - i));
        i = stop + 1;
        if (value[stop] == '\r') {  // a line break the producer wrote as it stands
            out += '\n';
            // CR LF yields one line break, not two.
            if (i < value.size() && value[i] == '\n') {
                ++i;
            }
            continue;
        }
        // A backslash at the very end sees '\0' and is kept as a plain backslash.
        const char n = i < value.size() ? value[i] : '\0';
        // "a\,b" becomes "a,b" in 3.0 and 4.0 but stays "a\,b" in 2.1, where only "\;" is an
        // escape.
        if (v21 ? n == ';' : (n == ',' || n == ';' || n == '\\' || n == ':')) {
            out += n;
            ++i;
        } else if (!v21 && (n == 'n' || n == 'N')) {
            out += '\n';
            ++i;
        } else {
            // An unknown escape such as "\t" keeps its backslash; the next byte is copied by the
            // following run.
            out += '\\';
        }
    }
}

std::string Unescape(std::string_view value, bool v21)
{
    std::string out;
    AppendUnescaped(out, value, v21);
    return out;
}

// The part of `value` from `pos` up to the next `separator` that no backslash escapes; `pos`
// moves past that separator, or to npos after the last part.
std::string_view NextPart(std::string_view value, std::size_t &pos, char separator)
{
    const std::size_t start = pos;
    // An escaped byte is stepped over, so "a\;b;c" gives "a\;b" and leaves pos at 5, on the "c".
    for (std::size_t i = start; i < value.size(); ++i) {
        if (value[i] == '\\') {
            ++i;
        } else if (value[i] == separator) {
            pos = i + 1;
            return value.substr(start, i - start);
        }
    }
    pos = std::string_view::npos;
    return value.substr(start);
}

// The components of a structured value into `out` (as many as given); each list item
// unescaped, joined by `glue`.
void Components(std::string_view value, bool v21, std::span<std::string> out, const char *glue)
{
    // Clearing matters because the strings are reused from card to card: components that the value
    // lacks end up empty instead of holding an earlier card's text.
    for (std::string &part : out) {
        part.clear();
    }
    std::size_t pos = 0;
    for (std::size_t i = 0; i < out.size() && pos != std::string_view::npos; ++i) {
        const std::string_view part = NextPart(value, pos, ';');
        // 2.1 has no comma lists, so each component is unescaped whole.
        if (v21) {
            AppendUnescaped(out[i], part, true);
            continue;
        }
        std::size_t itemPos = 0;
        // With glue " ", the items "a,,b" give "a b"; with glue "\n", "1 Main St,Flat 2" gives two
        // lines.
        while (itemPos != std::string_view::npos) {
            const std::string_view item = NextPart(part, itemPos, ',');
            const std::size_t before = out[i].size();
            if (before != 0) {
                out[i] += glue;
            }
            const std::size_t glued = out[i].size();
            AppendUnescaped(out[i], item, false);
            if (out[i].size() == glued) {
                out[i].resize(before);  // empty items add nothing, not even the glue
            }
        }
    }
}

// True when the line's name and parameters (before the first colon) ask for quoted-printable.
bool QuotedPrintable(std::string_view line)
{
    // Only the text before the first colon is searched, so a value that merely contains the word
    // does not count.
    const std::size_t colon = line.find(':');
    return colon != std::string_view::npos &&
           ContainsUpper(line.substr(0, colon), "QUOTED-PRINTABLE");
}

}  // namespace

// The room one card is read in, kept from card to card so that its buffers are made once.
struct VCardReader::Scratch
{
    // Views into the reader's text, filled by readCard without the BEGIN and END lines.
    std::vector<std::string_view> lines;  // the card's physical lines
    std::vector<LogicalLine> logical;
    std::string unfolded;  // folded lines joined
    std::vector<Property> props;
    std::vector<Param> params;
    // A deque keeps earlier strings at their addresses while more are added, so parameter views
    // into them stay valid.
    std::deque<std::string> owned;  // values that had to be rewritten (quotes, carets)
    std::string decoded;            // one value in another character set or encoding
    // Eight slots are enough for ORG's up to eight components, ADR's seven and N's five.
    std::string parts[8];           // the components of a structured value
    // Reused to unescape every note after the first.
    std::string piece;
};

namespace {

class CardParser
{
public:
    // `textIsUtf8`: the whole file is UTF-8, and so then is every value of it.
    CardParser(VCardReader::Scratch &scratch, std::size_t firstLine, bool textIsUtf8)
        : m_s(scratch)
        , m_firstLine(firstLine)
        , m_textIsUtf8(textIsUtf8)
    {}

    Contact parse();

private:
    void properties();
    bool parseLine(std::string_view line, Property &p);
    std::string_view param(const Property &p, std::string_view key) const;
    std::string_view text(const Property &p, std::string &storage) const;
    bool binary(const Property &p) const;
    bool preferred(const Property &p) const;
    std::string kindOf(const Property &p) const;
    void take(const Property &p);
    void takeAddress(const Property &p);
    void attachLabel(const Property &p);

    VCardReader::Scratch &m_s;
    std::size_t m_firstLine;
    bool m_textIsUtf8;
    // Both flags are set from the VERSION line in properties(); 3.0 leaves both false.
    bool m_v21 = false;
    bool m_v40 = false;
    // Keys are lower-cased group names, filled by the first pass of parse.
    std::map<std::string, std::string> m_groupLabels;                  // group -> its X-ABLabel
    // Addresses are recorded by index because m_contact.addresses may reallocate when a later
    // LABEL adds one.
    std::vector<std::pair<std::string, std::size_t>> m_addressGroups;  // group, address index
    Contact m_contact;
};

// Splits "name;p1=a,b;P2=\"x:y\";HOME:value" into the property; false when there is no colon.
bool CardParser::parseLine(std::string_view line, Property &p)
{
    std::size_t i = 0;
    // The name ends at the first ';' or ':', so it never holds either.
    while (i < line.size() && line[i] != ';' && line[i] != ':') {
        ++i;
    }
    if (i == line.size()) {
        return false;
    }
    std::string_view name = Trim(line.substr(0, i));
    // The last dot splits group from name: "item1.ADR" gives group "item1" and name "ADR".
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        p.group = name.substr(0, dot);
        name = name.substr(dot + 1);
    }
    p.name = name;
    p.firstParam = m_s.params.size();
    while (i < line.size() && line[i] == ';') {
        ++i;
        const std::size_t start = i;
        std::size_t equals = std::string_view::npos;
        // quoted means the scan is inside quotes now; quotes records that the value had quotes to
        // strip. A quote opens only after the '='.
        bool quoted = false, quotes = false;
        for (; i < line.size(); ++i) {
            const char c = line[i];
            // Inside quotes, ';' and ':' do not end the segment, as in P2="x:y".
            if (quoted) {
                quoted = c != '"';
            } else if (c == '"' && equals != std::string_view::npos) {
                quoted = quotes = true;
            } else if (c == ';' || c == ':') {
                break;
            } else if (c == '=' && equals == std::string_view::npos) {
                equals = i;
            }
        }
        // An unclosed quote, or parameters with no colon after them, means the line is no
        // property.
        if (quoted || i == line.size()) {
            return false;
        }
        const std::string_view segment = line.substr(start, i - start);
        Param param;
        // In 2.1, "TEL;HOME;VOICE:..." gives two TYPE parameters, "HOME" and "VOICE".
        if (equals == std::string_view::npos) {
            // 2.1's bare parameters: an encoding, a character set or a type.
            param.value = Trim(segment);
            const std::string_view k = param.value;
            const bool encoding = SameUpper(k, "QUOTED-PRINTABLE") || SameUpper(k, "BASE64") ||
                                  SameUpper(k, "8BIT") || SameUpper(k, "7BIT") ||
                                  SameUpper(k, "B");
            param.key = encoding ? "ENCODING" : "TYPE";
        } else {
            param.key = Trim(segment.substr(0, equals - start));
            param.value = segment.substr(equals - start + 1);
            if (quotes) {
                // Every double quote is removed, inner ones as well as the outer pair.
                std::string unquoted;
                for (char c : param.value) {
                    if (c != '"') {
                        unquoted += c;
                    }
                }
                // Moved into owned so that the view outlives this function.
                param.value = m_s.owned.emplace_back(std::move(unquoted));
            }
            // Carets are decoded after the quotes are stripped, and only in 4.0.
            if (m_v40 && param.value.find('^') != std::string_view::npos) {
                param.value = m_s.owned.emplace_back(DecodeCaret(param.value));
            }
        }
        m_s.params.push_back(param);
    }
    p.params = m_s.params.size() - p.firstParam;
    // i stands on the colon, so the value is everything after it, colons included.
    p.value = line.substr(i + 1);
    return true;
}

// The first matching key wins; an absent key gives an empty view, and callers read empty as
// absent.
std::string_view CardParser::param(const Property &p, std::string_view key) const
{
    for (std::size_t i = p.firstParam; i < p.firstParam + p.params; ++i) {
        if (SameUpper(m_s.params[i].key, key)) {
            return m_s.params[i].value;
        }
    }
    return {};
}

void CardParser::properties()
{
    const std::vector<std::string_view> &lines = m_s.lines;
    for (std::string_view line : lines) {
        // The version is read from the physical lines before unfolding, since unfolding (2.1 keeps
        // the fold's blank) and parseLine (4.0 carets) depend on it. The size check requires a
        // version after "VERSION:".
        if (line.size() > 8 && StartsUpper(line, "VERSION:")) {
            const std::string_view version = Trim(line.substr(8));
            m_v21 = version == "2.1";
            m_v40 = version == "4.0";
        }
    }
    std::vector<LogicalLine> &logical = m_s.logical;
    logical.clear();
    m_s.unfolded.clear();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        LogicalLine l;
        l.line = m_firstLine + i;
        const std::string_view first = lines[i];
        // Whether a line is quoted-printable is decided from its first physical line's name and
        // parameters only.
        const bool qp = QuotedPrintable(first);
        auto continues = [&](std::size_t next) {
            if (next >= lines.size()) {
                return false;
            }
            if (qp) {
                return true;
            }
            return !lines[next].empty() && (lines[next][0] == ' ' || lines[next][0] == '\t');
        };
        // A quoted-printable line folds only when it ends in "=":
        // "NOTE;ENCODING=QUOTED-PRINTABLE:a=" followed by "b" becomes "...:ab".
        const bool folded = qp ? !first.empty() && first.back() == '=' && continues(i + 1)
                               : continues(i + 1);
        if (!folded) {
            l.view = first;
            logical.push_back(l);
            continue;
        }
        l.joined = true;
        l.offset = m_s.unfolded.size();
        m_s.unfolded.append(first);
        if (qp) {
            // Soft line breaks: an "=" at the end of a line joins the next one as it stands.
            while (!m_s.unfolded.empty() && m_s.unfolded.back() == '=' && i + 1 < lines.size()) {
                m_s.unfolded.pop_back();
                m_s.unfolded.append(lines[++i]);
            }
        } else {
            // Folded lines: 2.1 breaks before a blank and keeps it; later versions drop it.
            while (continues(i + 1)) {
                // "NOTE:ab" followed by " cd" gives "NOTE:abcd" in 3.0 and 4.0, and "NOTE:ab cd"
                // in 2.1.
                m_s.unfolded.append(m_v21 ? lines[i + 1] : lines[i + 1].substr(1));
                ++i;
            }
        }
        l.size = m_s.unfolded.size() - l.offset;
        logical.push_back(l);
    }
    // After a 2.1 base64 property, lines that are not properties are taken as its unfolded data
    // and skipped until a blank line or a real property.
    bool inBinary = false;
    for (const LogicalLine &l : logical) {
        const std::string_view line =
            l.joined ? std::string_view(m_s.unfolded).substr(l.offset, l.size) : l.view;
        if (Trim(line).empty()) {
            inBinary = false;  // 2.1 ends an unfolded base64 value with a blank line
            continue;
        }
        Property p;
        p.line = l.line;
        // Parameters pushed by a failed parseLine are rolled back, so the list holds only those of
        // kept properties.
        const std::size_t paramsBefore = m_s.params.size();
        if (!parseLine(line, p)) {
            m_s.params.resize(paramsBefore);
            if (inBinary) {
                continue;
            }
            // CardError leaves parse and is caught by readCard, which records it as the problem of
            // the whole card.
            throw CardError("line " + std::to_string(l.line) +
                            " is not a property: " + std::string(Trim(line)).substr(0, 40));
        }
        // Only 2.1 continues base64 data on lines without a fold.
        inBinary = m_v21 && binary(p);
        m_s.props.push_back(p);
    }
}

bool CardParser::binary(const Property &p) const
{
    const std::string_view encoding = param(p, "ENCODING");
    // "B" is the name 3.0 gives to base64.
    return SameUpper(encoding, "BASE64") || SameUpper(encoding, "B");
}

// The property's value as UTF-8, still with its escapes: the value itself where it is UTF-8
// already, else converted into `storage`.
std::string_view CardParser::text(const Property &p, std::string &storage) const
{
    const std::string_view encoding = param(p, "ENCODING");
    const std::string_view charset = param(p, "CHARSET");
    // Quoted-printable is first decoded to bytes, then converted from the named set, or from UTF-8
    // or Windows-1252 when no set is named.
    if (SameUpper(encoding, "QUOTED-PRINTABLE")) {
        storage = CharsetToUtf8(DecodeQuotedPrintable(p.value), charset);
        return storage;
    }
    // With no charset, a value that is already UTF-8 is returned as a view without copying;
    // m_textIsUtf8 spares the check for each value.
    if (charset.empty() && (m_textIsUtf8 || file::IsWellFormedUtf8(p.value))) {
        return p.value;
    }
    storage = CharsetToUtf8(p.value, charset);
    return storage;
}

// The group's label when it has one ("Summer house"), else the types ("home", "cell").
std::string CardParser::kindOf(const Property &p) const
{
    // A group label wins over the types: with item1.X-ABLabel:Summer house, item1.ADR has the kind
    // "Summer house".
    if (!p.group.empty()) {
        const auto it = m_groupLabels.find(Lower(p.group));
        if (it != m_groupLabels.end()) {
            return it->second;
        }
    }
    std::vector<std::string> types;
    for (std::size_t i = p.firstParam; i < p.firstParam + p.params; ++i) {
        if (!SameUpper(m_s.params[i].key, "TYPE")) {
            continue;
        }
        const std::string_view value = m_s.params[i].value;
        std::size_t pos = 0;
        while (pos != std::string_view::npos) {
            std::string type = Lower(Trim(NextPart(value, pos, ',')));
            // "pref" and "internet" never become part of the kind, and repeated types appear once.
            if (!type.empty() && type != "pref" && type != "internet" &&
                std::find(types.begin(), types.end(), type) == types.end()) {
                types.push_back(type);
            }
        }
    }
    // "voice" is dropped only beside another type: "CELL,VOICE" gives "cell", while "VOICE" alone
    // stays "voice".
    if (types.size() > 1) {
        types.erase(std::remove(types.begin(), types.end(), "voice"), types.end());
    }
    std::string kind;
    for (const std::string &t : types) {
        kind += kind.empty() ? t : ", " + t;
    }
    return kind;
}

bool CardParser::preferred(const Property &p) const
{
    // Any non-empty PREF parameter counts, such as 4.0's PREF=1.
    if (!param(p, "PREF").empty()) {
        return true;
    }
    for (std::size_t i = p.firstParam; i < p.firstParam + p.params; ++i) {
        // A TYPE value counts when "PREF" appears anywhere in it, in any case, as in "HOME,pref".
        if (SameUpper(m_s.params[i].key, "TYPE") && ContainsUpper(m_s.params[i].value, "PREF")) {
            return true;
        }
    }
    return false;
}

void CardParser::takeAddress(const Property &p)
{
    std::string storage;
    // Seven ADR components: the first three (post-office box, extended address and street in the
    // standard's order) become street lines, and the other four are locality, region, postcode and
    // country.
    std::span<std::string> parts(m_s.parts, 7);
    Components(text(p, storage), m_v21, parts, "\n");
    PostalAddress address;
    for (int i = 0; i < 3; ++i) {
        std::size_t start = 0;
        const std::string &part = parts[static_cast<std::size_t>(i)];
        // Each non-empty line of the first three parts is a street line: parts "", "Flat 2", "1
        // Main St" give two lines.
        while (start < part.size()) {
            std::size_t end = std::min(part.find('\n', start), part.size());
            if (end > start) {
                address.streetLines.push_back(part.substr(start, end - start));
            }
            start = end + 1;
        }
    }
    address.locality = parts[3];
    address.region = parts[4];
    address.postcode = parts[5];
    address.country = parts[6];
    // 4.0's LABEL parameter; a 2.1 or 3.0 LABEL property may replace it later in attachLabel.
    AppendUnescaped(address.label, param(p, "LABEL"), m_v21);
    address.kind = kindOf(p);
    address.preferred = preferred(p);
    // The group is recorded lower-cased, empty when there is none, so attachLabel can match it.
    m_addressGroups.emplace_back(Lower(p.group), m_contact.addresses.size());
    m_contact.addresses.push_back(std::move(address));
}

// 2.1's and 3.0's LABEL property: the formatted form of the address in its group, else of the
// address with the same types, else of the first address without one.
void CardParser::attachLabel(const Property &p)
{
    std::string storage;
    std::string label = Unescape(text(p, storage), m_v21);
    const std::string group = Lower(p.group);
    PostalAddress *target = nullptr;
    // A matching group wins at once. An ungrouped LABEL otherwise takes the first address that has
    // no label yet and has the same kind.
    for (const auto &[addressGroup, index] : m_addressGroups) {
        PostalAddress &a = m_contact.addresses[index];
        if (!group.empty() && addressGroup == group) {
            target = &a;
            break;
        }
        if (!target && a.label.empty() && group.empty() && a.kind == kindOf(p)) {
            target = &a;
        }
    }
    // When nothing matched, including a grouped LABEL whose group has no address, the first
    // address without a label is taken.
    if (!target) {
        for (PostalAddress &a : m_contact.addresses) {
            if (a.label.empty()) {
                target = &a;
                break;
            }
        }
    }
    // With every address labelled, or with none at all, the LABEL makes a new address that holds
    // only its label.
    if (!target) {
        m_contact.addresses.emplace_back();
        target = &m_contact.addresses.back();
        target->kind = kindOf(p);
        target->preferred = preferred(p);
    }
    // A group match overwrites any label already there, one from the LABEL parameter included.
    target->label = std::move(label);
}

enum class Known { Skipped, FormattedName, Name, Address, Note, Created, Organisation, Phone,
                   Email, Labelled, Other };

// What the card does with a property, by its name; `label` names a labelled line.
Known KnownProperty(std::string_view name, std::string_view &label)
{
    struct Entry
    {
        Known known;
        std::string_view label;
    };
    // Keys are upper case, and the name is upper-cased before lookup. LABEL and X-ABLABEL are
    // skipped here because parse handles them in passes of their own.
    static const std::unordered_map<std::string_view, Entry> kKnown = {
        {"BEGIN", {Known::Skipped, {}}},      {"END", {Known::Skipped, {}}},
        {"VERSION", {Known::Skipped, {}}},    {"PRODID", {Known::Skipped, {}}},
        {"UID", {Known::Skipped, {}}},        {"REV", {Known::Skipped, {}}},
        {"PHOTO", {Known::Skipped, {}}},      {"LOGO", {Known::Skipped, {}}},
        {"SOUND", {Known::Skipped, {}}},      {"KEY", {Known::Skipped, {}}},
        {"CLIENTPIDMAP", {Known::Skipped, {}}}, {"KIND", {Known::Skipped, {}}},
        {"SORT-STRING", {Known::Skipped, {}}}, {"X-ABUID", {Known::Skipped, {}}},
        {"X-ABSHOWAS", {Known::Skipped, {}}}, {"X-ABADR", {Known::Skipped, {}}},
        {"X-ABLABEL", {Known::Skipped, {}}},  {"NAME", {Known::Skipped, {}}},
        {"PROFILE", {Known::Skipped, {}}},    {"SOURCE", {Known::Skipped, {}}},
        {"MAILER", {Known::Skipped, {}}},     {"LABEL", {Known::Skipped, {}}},
        {"FN", {Known::FormattedName, {}}},   {"N", {Known::Name, {}}},
        {"ADR", {Known::Address, {}}},        {"NOTE", {Known::Note, {}}},
        {"X-TESSARY-CREATED", {Known::Created, {}}},
        {"ORG", {Known::Organisation, {}}},   {"TEL", {Known::Phone, "Phone"}},
        {"EMAIL", {Known::Email, "E-mail"}},  {"URL", {Known::Labelled, "Web"}},
        {"BDAY", {Known::Labelled, "Birthday"}},
        {"ANNIVERSARY", {Known::Labelled, "Anniversary"}},
        {"TITLE", {Known::Labelled, "Title"}}, {"ROLE", {Known::Labelled, "Role"}},
        {"NICKNAME", {Known::Labelled, "Nickname"}},
        {"CATEGORIES", {Known::Labelled, "Categories"}},
        {"IMPP", {Known::Labelled, "Chat"}},  {"X-ABDATE", {Known::Labelled, "Date"}},
    };
    char upper[24];
    label = name;  // an unknown property keeps its own name
    // Names longer than the buffer are never known ones, so they are Other without a copy.
    if (name.size() > sizeof upper) {
        return Known::Other;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        upper[i] = UpperByte(name[i]);
    }
    const auto it = kKnown.find(std::string_view(upper, name.size()));
    if (it == kKnown.end()) {
        return Known::Other;
    }
    // Phone, Email and Labelled properties carry a fixed label; Other keeps the property's own
    // name.
    if (!it->second.label.empty()) {
        label = it->second.label;
    }
    return it->second.known;
}

void CardParser::take(const Property &p)
{
    std::string_view label;
    const Known known = KnownProperty(p.name, label);
    if (known == Known::Skipped) {
        return;
    }
    // Binary values are checked only after Skipped, so PHOTO and the like are dropped whatever
    // their encoding.
    if (binary(p)) {
        return;  // pictures and other binary values have no place on a card
    }
    std::string storage;
    switch (known) {
        case Known::FormattedName:
            // Only the first FN is kept.
            if (m_contact.formattedName.empty()) {
                AppendUnescaped(m_contact.formattedName, text(p, storage), m_v21);
            }
            return;
        case Known::Name: {
            std::span<std::string> parts(m_s.parts, 5);
            // Components in order: family, given, additional, prefix, suffix; the items of a comma
            // list are joined by spaces. A later N replaces an earlier one entirely.
            Components(text(p, storage), m_v21, parts, " ");
            PersonName &name = m_contact.name;
            name.family = parts[0];
            name.given = parts[1];
            name.additional = parts[2];
            name.prefix = parts[3];
            name.suffix = parts[4];
            return;
        }
        case Known::Address:
            takeAddress(p);
            return;
        case Known::Note: {
            std::string &note = m_contact.note;
            // Several NOTE properties are joined by line breaks; the scratch piece spares an
            // allocation for each later note.
            if (note.empty()) {
                AppendUnescaped(note, text(p, storage), m_v21);
            } else {
                std::string &more = m_s.piece;
                more.clear();
                AppendUnescaped(more, text(p, storage), m_v21);
                note += '\n';
                note += more;
            }
            return;
        }
        case Known::Created:
            m_contact.created = ParseCreated(text(p, storage));
            return;
        case Known::Organisation: {
            // "Acme;Sales;East" gives "Acme, Sales, East"; empty components are skipped.
            std::span<std::string> parts(m_s.parts, 8);
            Components(text(p, storage), m_v21, parts, " ");
            std::string org;
            for (const std::string &part : parts) {
                if (!part.empty()) {
                    org += org.empty() ? part : ", " + part;
                }
            }
            // The first ORG becomes the organisation, and every ORG is also kept as an extra.
            if (m_contact.organisation.empty()) {
                m_contact.organisation = org;
            }
            m_contact.addExtra("Organisation", kindOf(p), org);
            return;
        }
        default:
            break;
    }
    // Whatever remains (Phone, Email, Labelled, Other) becomes an extra with its label and kind.
    std::string value = Unescape(text(p, storage), m_v21);
    // 4.0's "tel:+1-555" keeps only "+1-555"; the prefix is matched in lower case only.
    if (known == Known::Phone && value.compare(0, 4, "tel:") == 0) {
        value.erase(0, 4);
    } else if (known == Known::Email && m_contact.firstEmail.empty()) {
        m_contact.firstEmail = value;
    }
    m_contact.addExtra(std::string(label), kindOf(p), value);
}

Contact CardParser::parse()
{
    // Scratch outlives the parser, so the lists of the last card are cleared; properties() clears
    // the unfolding buffers itself.
    m_s.props.clear();
    m_s.params.clear();
    m_s.owned.clear();
    properties();
    // Group labels must be known before take() calls kindOf. "_$!<Mobile>!$_" has 14 bytes and
    // keeps the 6 between the wrappers, "Mobile".
    for (const Property &p : m_s.props) {
        if (SameUpper(p.name, "X-ABLABEL") && !p.group.empty()) {
            std::string storage;
            std::string label = Unescape(text(p, storage), m_v21);
            // Some producers wrap their standard labels: "_$!<Mobile>!$_".
            if (label.size() > 8 && label.compare(0, 4, "_$!<") == 0 &&
                label.compare(label.size() - 4, 4, ">!$_") == 0) {
                label = label.substr(4, label.size() - 8);
            }
            m_groupLabels[Lower(p.group)] = label;
        }
    }
    for (const Property &p : m_s.props) {
        take(p);
    }
    // Run after every ADR has been taken, so a LABEL finds its address wherever it stands in the
    // card.
    for (const Property &p : m_s.props) {
        if (SameUpper(p.name, "LABEL")) {
            attachLabel(p);
        }
    }
    // The contact is moved out, so each CardParser parses one card.
    return std::move(m_contact);
}

}  // namespace

VCardReader::VCardReader(std::string text)
    : m_text(std::move(text))
    , m_textIsUtf8(file::IsWellFormedUtf8(m_text))
    , m_scratch(std::make_unique<Scratch>())
{}

VCardReader::~VCardReader() = default;

// The line excludes its ending, and CR LF, a lone CR and a lone LF each end one line.
bool VCardReader::nextLine(std::string_view &line)
{
    if (m_pos >= m_text.size()) {
        return false;
    }
    const char *start = m_text.data() + m_pos;
    const char *end = m_text.data() + m_text.size();
    const std::size_t found = FindFirst<'\r', '\n'>(m_text, m_pos);
    // With no break left, the last line runs to the end of the text.
    const char *stop = found == std::string_view::npos ? end : m_text.data() + found;
    line = std::string_view(start, static_cast<std::size_t>(stop - start));
    if (stop < end && *stop == '\r') {
        ++stop;
    }
    if (stop < end && *stop == '\n') {
        ++stop;
    }
    m_pos = static_cast<std::size_t>(stop - m_text.data());
    ++m_line;
    return true;
}

void VCardReader::readCard(ReadResult &into)
{
    // Each card, whether read or not, takes the next entry number for its problem report.
    const std::size_t entry = ++m_entry;
    const std::size_t firstLine = m_line;
    std::vector<std::string_view> &lines = m_scratch->lines;
    lines.clear();
    std::string_view line;
    std::string problem;
    while (true) {
        if (!nextLine(line)) {
            problem = "the file ends before END:VCARD";
            break;
        }
        if (IsLine(line, "END:VCARD")) {
            break;
        }
        // A BEGIN inside a card ends it as a problem; m_beginPending makes readSome start the next
        // card from this BEGIN without reading it again.
        if (IsLine(line, "BEGIN:VCARD")) {
            problem = "no END:VCARD before the next card at line " + std::to_string(m_line);
            m_beginPending = true;
            break;
        }
        lines.push_back(line);
    }
    if (problem.empty()) {
        try {
            // A new parser for each card, sharing the Scratch and its buffers.
            into.contacts.push_back(CardParser(*m_scratch, firstLine + 1, m_textIsUtf8).parse());
            return;
        } catch (const CardError &e) {
            problem = e.what();
        }
    }
    into.problems.push_back(ReadProblem{entry, firstLine, problem});
}

// Reads up to `count` cards, counting failed ones, and reports whether more text remains.
bool VCardReader::readSome(std::size_t count, ReadResult &into)
{
    std::size_t read = 0;
    bool outside = false;  // in a run of lines that belong to no card
    std::string_view line;
    while (read < count) {
        if (m_beginPending) {
            m_beginPending = false;
        } else {
            if (!nextLine(line)) {
                // The text ran out before `count` cards were read.
                return false;
            }
            if (!IsLine(line, "BEGIN:VCARD")) {
                // Only the first line of a run of stray text is reported; a blank line ends the
                // run, so the next stray line is reported again.
                if (!Trim(line).empty() && !outside) {
                    into.problems.push_back(ReadProblem{
                        0, m_line,
                        "text outside a card: " + std::string(Trim(line)).substr(0, 40)});
                }
                outside = !Trim(line).empty();
                continue;
            }
        }
        outside = false;
        readCard(into);
        ++read;
    }
    // True while text remains or a BEGIN that ended the last card is still waiting to be read.
    return m_pos < m_text.size() || m_beginPending;
}

}  // namespace tessary::exchange
