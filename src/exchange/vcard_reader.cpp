#include "exchange/vcard_reader.h"

#include "exchange/text_input.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>
#include <vector>

namespace tessary::exchange {

namespace {

// A card that cannot be read; the message says where.
struct CardError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

std::string Upper(std::string_view text)
{
    std::string out(text);
    for (char &c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char &c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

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
    if (line.substr(0, 3) == "\xEF\xBB\xBF") {
        line.remove_prefix(3);  // files joined end to end keep each one's byte-order mark
    }
    line = Trim(line);
    return line.size() == word.size() && Upper(line) == word;
}

struct Property
{
    std::string group;  // "item1" of "item1.ADR"; empty when none
    std::string name;   // upper case
    std::string rawName;
    std::vector<std::pair<std::string, std::string>> params;  // name upper case
    std::string value;
    std::size_t line = 0;

    std::string param(std::string_view key) const
    {
        for (const auto &[k, v] : params) {
            if (k == key) {
                return v;
            }
        }
        return {};
    }
};

// RFC 6868 in 4.0 parameter values: ^n a line break, ^' a double quote, ^^ a caret.
std::string DecodeCaret(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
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

// Splits "name;p1=a,b;P2=\"x:y\";HOME:value" into the property; false when there is no colon.
bool ParseLine(std::string_view line, bool v40, Property &p)
{
    std::size_t i = 0;
    while (i < line.size() && line[i] != ';' && line[i] != ':') {
        ++i;
    }
    if (i == line.size()) {
        return false;
    }
    std::string_view name = Trim(line.substr(0, i));
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        p.group = Lower(name.substr(0, dot));
        name = name.substr(dot + 1);
    }
    p.rawName = std::string(name);
    p.name = Upper(name);
    while (i < line.size() && line[i] == ';') {
        ++i;
        std::string key, value;
        bool hasValue = false, quoted = false;
        for (; i < line.size(); ++i) {
            const char c = line[i];
            if (quoted) {
                if (c == '"') {
                    quoted = false;
                } else {
                    value += c;
                }
            } else if (c == '"' && hasValue) {
                quoted = true;
            } else if (c == ';' || c == ':') {
                break;
            } else if (c == '=' && !hasValue) {
                hasValue = true;
            } else {
                (hasValue ? value : key) += c;
            }
        }
        if (quoted || i == line.size()) {
            return false;
        }
        std::string k = Upper(Trim(key));
        if (!hasValue) {
            // 2.1's bare parameters: an encoding, a character set or a type.
            value = k;
            const bool encoding =
                k == "QUOTED-PRINTABLE" || k == "BASE64" || k == "8BIT" || k == "7BIT" || k == "B";
            k = encoding ? "ENCODING" : "TYPE";
        }
        p.params.emplace_back(std::move(k), v40 ? DecodeCaret(value) : value);
    }
    p.value = std::string(line.substr(i + 1));
    return true;
}

// The value's escapes undone: \n and \N a line break, \, \; \\ and \: the character. 2.1 escapes
// nothing but the semicolon.
std::string Unescape(std::string_view value, bool v21)
{
    std::string out;
    out.reserve(value.size());
    std::size_t i = 0;
    while (i < value.size()) {
        const std::size_t stop = FindAny(value, i, "\\\r");
        if (stop == std::string_view::npos) {
            out.append(value.substr(i));
            break;
        }
        out.append(value.substr(i, stop - i));
        i = stop + 1;
        if (value[stop] == '\r') {  // a line break the producer wrote as it stands
            out += '\n';
            if (i < value.size() && value[i] == '\n') {
                ++i;
            }
            continue;
        }
        const char n = i < value.size() ? value[i] : '\0';
        if (v21 ? n == ';' : (n == ',' || n == ';' || n == '\\' || n == ':')) {
            out += n;
            ++i;
        } else if (!v21 && (n == 'n' || n == 'N')) {
            out += '\n';
            ++i;
        } else {
            out += '\\';
        }
    }
    return out;
}

// Splits at each `separator` that no backslash escapes; the parts keep their escapes.
std::vector<std::string_view> SplitUnescaped(std::string_view value, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\') {
            ++i;
        } else if (value[i] == separator) {
            parts.push_back(value.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(value.substr(start));
    return parts;
}

// The components of a structured value; each list item unescaped, joined by `glue`.
std::vector<std::string> Components(std::string_view value,
                                    bool v21,
                                    std::size_t count,
                                    const char *glue)
{
    std::vector<std::string> out(count);
    const auto parts = SplitUnescaped(value, ';');
    for (std::size_t i = 0; i < parts.size() && i < count; ++i) {
        if (v21) {
            out[i] = Unescape(parts[i], true);
            continue;
        }
        for (std::string_view item : SplitUnescaped(parts[i], ',')) {
            std::string text = Unescape(item, false);
            if (!text.empty()) {
                out[i] += out[i].empty() ? text : glue + text;
            }
        }
    }
    return out;
}

// True when the line's name and parameters (before the first colon) ask for quoted-printable.
bool QuotedPrintable(std::string_view line)
{
    const std::size_t colon = line.find(':');
    return colon != std::string_view::npos &&
           Upper(line.substr(0, colon)).find("QUOTED-PRINTABLE") != std::string::npos;
}

class CardParser
{
public:
    CardParser(const std::vector<std::string_view> &lines, std::size_t firstLine)
        : m_lines(lines)
        , m_firstLine(firstLine)
    {}

    Contact parse();

private:
    std::vector<Property> properties();
    std::string text(const Property &p) const;
    std::string kindOf(const Property &p) const;
    void take(const Property &p);
    void takeAddress(const Property &p);
    void attachLabel(const Property &p);

    const std::vector<std::string_view> &m_lines;
    std::size_t m_firstLine;
    bool m_v21 = false;
    bool m_v40 = false;
    std::map<std::string, std::string> m_groupLabels;                  // group -> its X-ABLabel
    std::vector<std::pair<std::string, std::size_t>> m_addressGroups;  // group, address index
    std::vector<Property> m_labels;
    Contact m_contact;
};

std::vector<Property> CardParser::properties()
{
    for (std::string_view line : m_lines) {
        if (line.size() > 8 && Upper(line.substr(0, 8)) == "VERSION:") {
            const std::string_view version = Trim(line.substr(8));
            m_v21 = version == "2.1";
            m_v40 = version == "4.0";
        }
    }
    std::vector<Property> props;
    bool inBinary = false;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const std::size_t lineNo = m_firstLine + i;
        std::string line(m_lines[i]);
        if (QuotedPrintable(line)) {
            // Soft line breaks: an "=" at the end of a line joins the next one as it stands.
            while (!line.empty() && line.back() == '=' && i + 1 < m_lines.size()) {
                line.pop_back();
                line += m_lines[++i];
            }
        } else {
            // Folded lines: 2.1 breaks before a blank and keeps it; later versions drop it.
            while (i + 1 < m_lines.size() && !m_lines[i + 1].empty() &&
                   (m_lines[i + 1][0] == ' ' || m_lines[i + 1][0] == '\t')) {
                line += m_v21 ? m_lines[i + 1] : m_lines[i + 1].substr(1);
                ++i;
            }
        }
        if (Trim(line).empty()) {
            inBinary = false;  // 2.1 ends an unfolded base64 value with a blank line
            continue;
        }
        Property p;
        p.line = lineNo;
        if (!ParseLine(line, m_v40, p)) {
            if (inBinary) {
                continue;
            }
            throw CardError("line " + std::to_string(lineNo) +
                            " is not a property: " + std::string(Trim(line)).substr(0, 40));
        }
        const std::string encoding = Upper(p.param("ENCODING"));
        inBinary = m_v21 && (encoding == "BASE64" || encoding == "B");
        props.push_back(std::move(p));
    }
    return props;
}

// The property's value as UTF-8, still with its escapes.
std::string CardParser::text(const Property &p) const
{
    const std::string encoding = Upper(p.param("ENCODING"));
    if (encoding == "QUOTED-PRINTABLE") {
        return CharsetToUtf8(DecodeQuotedPrintable(p.value), p.param("CHARSET"));
    }
    return CharsetToUtf8(p.value, p.param("CHARSET"));
}

// The group's label when it has one ("Summer house"), else the types ("home", "cell").
std::string CardParser::kindOf(const Property &p) const
{
    if (!p.group.empty()) {
        const auto it = m_groupLabels.find(p.group);
        if (it != m_groupLabels.end()) {
            return it->second;
        }
    }
    std::vector<std::string> types;
    for (const auto &[key, value] : p.params) {
        if (key != "TYPE") {
            continue;
        }
        for (std::string_view t : SplitUnescaped(value, ',')) {
            std::string type = Lower(Trim(t));
            if (!type.empty() && type != "pref" && type != "internet" &&
                std::find(types.begin(), types.end(), type) == types.end()) {
                types.push_back(type);
            }
        }
    }
    if (types.size() > 1) {
        types.erase(std::remove(types.begin(), types.end(), "voice"), types.end());
    }
    std::string kind;
    for (const std::string &t : types) {
        kind += kind.empty() ? t : ", " + t;
    }
    return kind;
}

bool Preferred(const Property &p)
{
    if (!p.param("PREF").empty()) {
        return true;
    }
    for (const auto &[key, value] : p.params) {
        if (key == "TYPE" && Lower(value).find("pref") != std::string::npos) {
            return true;
        }
    }
    return false;
}

void CardParser::takeAddress(const Property &p)
{
    const auto parts = Components(text(p), m_v21, 7, "\n");
    PostalAddress address;
    for (int i = 0; i < 3; ++i) {
        std::size_t start = 0;
        const std::string &part = parts[static_cast<std::size_t>(i)];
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
    address.label = Unescape(p.param("LABEL"), m_v21);
    address.kind = kindOf(p);
    address.preferred = Preferred(p);
    m_addressGroups.emplace_back(p.group, m_contact.addresses.size());
    m_contact.addresses.push_back(std::move(address));
}

// 2.1's and 3.0's LABEL property: the formatted form of the address in its group, else of the
// address with the same types, else of the first address without one.
void CardParser::attachLabel(const Property &p)
{
    const std::string label = Unescape(text(p), m_v21);
    PostalAddress *target = nullptr;
    for (const auto &[group, index] : m_addressGroups) {
        PostalAddress &a = m_contact.addresses[index];
        if (!p.group.empty() && group == p.group) {
            target = &a;
            break;
        }
        if (!target && a.label.empty() && p.group.empty() && a.kind == kindOf(p)) {
            target = &a;
        }
    }
    if (!target) {
        for (PostalAddress &a : m_contact.addresses) {
            if (a.label.empty()) {
                target = &a;
                break;
            }
        }
    }
    if (!target) {
        m_contact.addresses.emplace_back();
        target = &m_contact.addresses.back();
        target->kind = kindOf(p);
        target->preferred = Preferred(p);
    }
    target->label = label;
}

void CardParser::take(const Property &p)
{
    const std::string &n = p.name;
    if (n == "BEGIN" || n == "END" || n == "VERSION" || n == "PRODID" || n == "UID" || n == "REV" ||
        n == "PHOTO" || n == "LOGO" || n == "SOUND" || n == "KEY" || n == "CLIENTPIDMAP" ||
        n == "KIND" || n == "SORT-STRING" || n == "X-ABUID" || n == "X-ABSHOWAS" ||
        n == "X-ABADR" || n == "X-ABLABEL" || n == "NAME" || n == "PROFILE" || n == "SOURCE" ||
        n == "MAILER" || n == "LABEL") {
        return;
    }
    const std::string encoding = Upper(p.param("ENCODING"));
    if (encoding == "BASE64" || encoding == "B") {
        return;  // pictures and other binary values have no place on a card
    }
    if (n == "FN") {
        if (m_contact.formattedName.empty()) {
            m_contact.formattedName = Unescape(text(p), m_v21);
        }
    } else if (n == "N") {
        const auto parts = Components(text(p), m_v21, 5, " ");
        m_contact.name = PersonName{parts[0], parts[1], parts[2], parts[3], parts[4]};
    } else if (n == "ADR") {
        takeAddress(p);
    } else if (n == "NOTE") {
        const std::string note = Unescape(text(p), m_v21);
        m_contact.note += m_contact.note.empty() ? note : "\n" + note;
    } else if (n == "X-TESSARY-CREATED") {
        m_contact.created = ParseCreated(text(p));
    } else if (n == "ORG") {
        const auto parts = Components(text(p), m_v21, 8, " ");
        std::string org;
        for (const std::string &part : parts) {
            if (!part.empty()) {
                org += org.empty() ? part : ", " + part;
            }
        }
        if (m_contact.organisation.empty()) {
            m_contact.organisation = org;
        }
        m_contact.addExtra("Organisation", kindOf(p), org);
    } else {
        std::string value = Unescape(text(p), m_v21);
        std::string label = p.rawName;
        if (n == "TEL") {
            label = "Phone";
            if (value.compare(0, 4, "tel:") == 0) {
                value.erase(0, 4);
            }
        } else if (n == "EMAIL") {
            label = "E-mail";
            if (m_contact.firstEmail.empty()) {
                m_contact.firstEmail = value;
            }
        } else if (n == "URL") {
            label = "Web";
        } else if (n == "BDAY") {
            label = "Birthday";
        } else if (n == "ANNIVERSARY") {
            label = "Anniversary";
        } else if (n == "TITLE") {
            label = "Title";
        } else if (n == "ROLE") {
            label = "Role";
        } else if (n == "NICKNAME") {
            label = "Nickname";
        } else if (n == "CATEGORIES") {
            label = "Categories";
        } else if (n == "IMPP") {
            label = "Chat";
        } else if (n == "X-ABDATE") {
            label = "Date";
        }
        m_contact.addExtra(label, kindOf(p), value);
    }
}

Contact CardParser::parse()
{
    const std::vector<Property> props = properties();
    for (const Property &p : props) {
        if (p.name == "X-ABLABEL" && !p.group.empty()) {
            std::string label = Unescape(text(p), m_v21);
            // Some producers wrap their standard labels: "_$!<Mobile>!$_".
            if (label.size() > 8 && label.compare(0, 4, "_$!<") == 0 &&
                label.compare(label.size() - 4, 4, ">!$_") == 0) {
                label = label.substr(4, label.size() - 8);
            }
            m_groupLabels[p.group] = label;
        }
    }
    for (const Property &p : props) {
        take(p);
    }
    for (const Property &p : props) {
        if (p.name == "LABEL") {
            attachLabel(p);
        }
    }
    return std::move(m_contact);
}

}  // namespace

VCardReader::VCardReader(std::string text)
    : m_text(std::move(text))
{}

bool VCardReader::nextLine(std::string_view &line)
{
    if (m_pos >= m_text.size()) {
        return false;
    }
    const char *start = m_text.data() + m_pos;
    const char *end = m_text.data() + m_text.size();
    const char *stop = start;
    while (stop < end && *stop != '\n' && *stop != '\r') {
        ++stop;
    }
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
    const std::size_t entry = ++m_entry;
    const std::size_t firstLine = m_line;
    std::vector<std::string_view> lines;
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
        if (IsLine(line, "BEGIN:VCARD")) {
            problem = "no END:VCARD before the next card at line " + std::to_string(m_line);
            m_beginPending = true;
            break;
        }
        lines.push_back(line);
    }
    if (problem.empty()) {
        try {
            into.contacts.push_back(CardParser(lines, firstLine + 1).parse());
            return;
        } catch (const CardError &e) {
            problem = e.what();
        }
    }
    into.problems.push_back(ReadProblem{entry, firstLine, problem});
}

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
                return false;
            }
            if (!IsLine(line, "BEGIN:VCARD")) {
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
    return m_pos < m_text.size() || m_beginPending;
}

}  // namespace tessary::exchange
