/*
 * Writes cards as rows of a four-column CSV file and reads CSV files from other address books into
 * Contacts. The CsvReader constructor decodes the bytes and picks the separator. readSome then
 * takes one record at a time from nextRecord, which advances the shared position and line count.
 * The first record read without a problem is the header, and Classify turns each of its texts into
 * a Column: a role with a group, an address part and a kind. Every later non-blank row goes
 * through rowToContact, which fills the name, note, creation date and addresses and keeps
 * everything else as labelled extra lines.
 */
#include "exchange/csv_format.h"

#include "exchange/text_input.h"

#include "file/text_codec.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace tessary::exchange {

namespace {

// These headers are in the same order as the fields that AppendCsvRow writes. Read back, they
// classify as name, formatted mailing address, notes and created.
const char *const kOurHeaders[] = {"Name", "Mailing Address", "Notes", "Created"};

void AppendField(std::string &out, std::string_view field)
{
    // Any of the three separators forces quotes, so a written field stays one field whichever
    // separator a reader picks. Quotes, line breaks and a leading or trailing space force them
    // too. An empty field is written bare.
    const bool quote =
        FindFirst<',', '"', ';', '\t', '\r', '\n'>(field, 0) != std::string_view::npos ||
        (!field.empty() && (field.front() == ' ' || field.back() == ' '));
    if (!quote) {
        out.append(field);
        return;
    }
    out += '"';
    std::size_t i = 0;
    while (i < field.size()) {
        // Each quote inside the field is doubled, so the text He said "hi" is written as "He said
        // ""hi""", including the outer quotes.
        const std::size_t stop = std::min(FindFirst<'"'>(field, i), field.size());
        out.append(field.substr(i, stop - i));
        if (stop < field.size()) {
            out += "\"\"";
        }
        i = stop + 1;
    }
    out += '"';
}

// Lower-case words of ASCII letters and digits: "E-mail 1 - Value" -> "e mail 1 value".
std::string Normalized(std::string_view header)
{
    std::string out;
    for (char c : header) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u)) {
            out += static_cast<char>(std::tolower(u));
        } else if (!out.empty() && out.back() != ' ') {
            out += ' ';
        }
    }
    if (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

bool EndsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool StartsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

enum class Role {
    Ignore,
    Name,
    Given,
    Middle,
    Family,
    Prefix,
    Suffix,
    Organisation,
    Notes,
    Created,
    Email,
    Phone,
    Address,
    Kind,  // the type or label of a numbered group ("Phone 1 - Type")
    Extra,
};

enum class Part { Formatted, PoBox, Extended, Street, Locality, Region, Postcode, Country };

struct Column
{
    Role role = Role::Extra;
    std::string group;  // "address 1", "home", "phone 2"...
    Part part = Part::Street;
    std::string kind;   // the kind that the header itself names ("mobile")
    std::string label;  // for extras: the line's label
};

// Keys are in Normalized form, and this table is looked up before everything else, so "title" is
// always a name prefix and never a job title.
const std::map<std::string, Role, std::less<>> kSingles = {
    {"name", Role::Name},
    {"full name", Role::Name},
    {"display name", Role::Name},
    {"card name", Role::Name},
    {"formatted name", Role::Name},
    {"contact name", Role::Name},
    {"first name", Role::Given},
    {"given name", Role::Given},
    {"middle name", Role::Middle},
    {"additional name", Role::Middle},
    {"last name", Role::Family},
    {"family name", Role::Family},
    {"surname", Role::Family},
    {"title", Role::Prefix},
    {"name prefix", Role::Prefix},
    {"prefix", Role::Prefix},
    {"suffix", Role::Suffix},
    {"name suffix", Role::Suffix},
    {"organization", Role::Organisation},
    {"organisation", Role::Organisation},
    {"company", Role::Organisation},
    {"organization name", Role::Organisation},
    {"organization 1 name", Role::Organisation},
    {"notes", Role::Notes},
    {"note", Role::Notes},
    {"comments", Role::Notes},
    {"created", Role::Created},
    {"photo", Role::Ignore},
};

// Headers listed here become extra lines under a fixed label. A numbered one keeps its group, so a
// "Website 1 - Type" column can give the line's kind.
const std::map<std::string, std::string, std::less<>> kExtraLabels = {
    {"job title", "Title"},       {"organization 1 title", "Title"},
    {"department", "Department"}, {"organization 1 department", "Department"},
    {"nickname", "Nickname"},     {"birthday", "Birthday"},
    {"web page", "Web"},          {"web page 1", "Web"},
    {"web page 2", "Web"},        {"website", "Web"},
    {"website 1 value", "Web"},   {"personal web page", "Web"},
};

// The table is searched in order and the first match wins. Each name is what is left of a header
// after its group, such as "city" in "home city".
const std::pair<const char *, Part> kAddressParts[] = {
    {"formatted", Part::Formatted},
    {"po box", Part::PoBox},
    {"extended address", Part::Extended},
    {"street", Part::Street},
    {"street 2", Part::Street},
    {"street 3", Part::Street},
    {"address", Part::Street},
    {"address 2", Part::Street},
    {"city", Part::Locality},
    {"state", Part::Region},
    {"region", Part::Region},
    {"province", Part::Region},
    {"zip", Part::Postcode},
    {"zipcode", Part::Postcode},
    {"zip code", Part::Postcode},
    {"postal code", Part::Postcode},
    {"postcode", Part::Postcode},
    {"country", Part::Country},
    {"country region", Part::Country},
};

// "address 1 city" -> group "address 1", rest "city"; "home city" -> "home", "city".
bool SplitGroup(const std::string &header, std::string &group, std::string &rest)
{
    // A leading home, business, work or other is a group of its own: "home city" gives group
    // "home" and rest "city".
    for (const char *word : {"home ", "business ", "work ", "other "}) {
        if (StartsWith(header, word)) {
            group = std::string(word, std::string_view(word).size() - 1);
            rest = header.substr(group.size() + 1);
            return true;
        }
    }
    // numbered groups: "<word(s)> <digits> <rest>"
    for (std::size_t i = 0; i < header.size(); ++i) {
        // The first digit run with a blank on each side ends the group, so "phone 2 type" gives
        // "phone 2" and "type". "web page 1", which has nothing after its digits, is not grouped.
        if (std::isdigit(static_cast<unsigned char>(header[i])) && i > 0 && header[i - 1] == ' ') {
            std::size_t end = i;
            while (end < header.size() && std::isdigit(static_cast<unsigned char>(header[end]))) {
                ++end;
            }
            if (end < header.size() && header[end] == ' ') {
                group = header.substr(0, end);
                rest = header.substr(end + 1);
                return true;
            }
        }
    }
    return false;
}

// The kind a phone or e-mail header names: "Business Phone 2" -> "business".
std::string KindWords(const std::string &header)
{
    std::string kind;
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = std::min(header.find(' ', start), header.size());
        const std::string word = header.substr(start, end - start);
        // Words that only say phone or e-mail, and numbers, are left out: "mobile phone" gives
        // "mobile", and "e mail 1 value" gives an empty kind.
        const bool skip = word == "phone" || word == "number" || word == "value" || word == "e" ||
                          word == "mail" || word == "email" || word == "address" ||
                          std::isdigit(static_cast<unsigned char>(word[0]));
        if (!skip) {
            kind += kind.empty() ? word : " " + word;
        }
        start = end + 1;
    }
    return kind;
}

Column Classify(std::string_view original)
{
    // The checks below run in order and the first that fits decides: fixed names, whole addresses,
    // extra labels, numbered type columns, address parts, then anything with mail, then phone
    // words.
    const std::string header = Normalized(original);
    Column c;
    c.label = std::string(original);
    if (const auto it = kSingles.find(header); it != kSingles.end()) {
        c.role = it->second;
        return c;
    }
    // Ungrouped whole-address headers carry the laid-out address, which rowToContact stores as the
    // address label.
    if (header == "mailing address" || header == "address" || header == "postal address") {
        c.role = Role::Address;
        c.part = Part::Formatted;
        return c;
    }
    std::string group, rest;
    const bool grouped = SplitGroup(header, group, rest);
    // Only a group ending in digits is numbered; home, business, work and other are not.
    const bool numbered = grouped && std::isdigit(static_cast<unsigned char>(group.back()));
    if (const auto it = kExtraLabels.find(header); it != kExtraLabels.end()) {
        c.label = it->second;
        c.group = numbered ? group : "";  // "Website 1 - Value" takes "Website 1 - Type"
        return c;
    }
    // A numbered "type" or "label" column gives the kind to the other columns of its group in
    // rowToContact.
    if (numbered && (rest == "type" || rest == "label")) {
        c.role = Role::Kind;
        c.group = group;
        return c;
    }
    // Word groups such as "home" hold address parts, but a numbered group holds them only when it
    // starts with "address". So "e mail 1 address" stays an e-mail column.
    const bool inAddressGroup = grouped && (!numbered || StartsWith(group, "address"));
    for (const auto &[name, part] : kAddressParts) {
        // Without a group, only a part's own name counts, such as "city". Bare "address" was taken
        // above, and bare "formatted" is not an address column.
        const bool plain = !grouped && header == name && std::string_view(name) != "address" &&
                           std::string_view(name) != "formatted";
        if (plain || (inAddressGroup && rest == name)) {
            c.role = Role::Address;
            c.group = plain ? "" : group;
            c.part = part;
            return c;
        }
    }
    // Any header containing "mail" is an e-mail column, except a type column and a display name
    // such as "E-mail Display Name".
    if (header.find("mail") != std::string::npos && !EndsWith(header, "type") &&
        header.find("display") == std::string::npos) {
        c.role = Role::Email;
        c.group = grouped ? group : "";
        // The kind is what the header itself says, such as "home" in "home e mail". A non-empty
        // type column of the group overrides it.
        c.kind = KindWords(header);
        return c;
    }
    if (header.find("phone") != std::string::npos || header.find("mobile") != std::string::npos ||
        header.find("fax") != std::string::npos || header.find("pager") != std::string::npos) {
        c.role = Role::Phone;
        c.group = grouped ? group : "";
        c.kind = KindWords(header);
        return c;
    }
    // Other grouped values and names stay extras but keep their group, so their line can take the
    // group's type column as its kind.
    if (grouped && (rest == "value" || rest == "name")) {
        c.group = group;  // "Website 1 - Value", "Relation 1 - Name": labelled by the group
        c.label = std::string(original);
    }
    return c;
}

}  // namespace

struct CsvReader::Columns
{
    // There is one Column per header field, in order; a row field past the last one has no Column.
    std::vector<Column> columns;
};

std::string CsvHeader()
{
    std::string out;
    for (const char *h : kOurHeaders) {
        if (!out.empty()) {
            out += ',';
        }
        out += h;
    }
    return out + "\r\n";
}

void AppendCsvRow(const CardView &card, std::string &out)
{
    AppendField(out, card.name);
    out += ',';
    AppendField(out, card.mailingAddress);
    out += ',';
    AppendField(out, card.notes);
    out += ',';
    AppendCreated(out, card.dateCreated);
    out += "\r\n";
}

CsvReader::CsvReader(std::string bytes)
    : m_text(WithoutByteOrderMark(std::move(bytes)))
{
    // Text that is not well-formed UTF-8 is passed through Windows1252ToUtf8 before anything else
    // reads it.
    if (!file::IsWellFormedUtf8(m_text)) {
        m_text = file::Windows1252ToUtf8(m_text);
    }
    // The separator is the one of comma, semicolon and tab that the header row uses most.
    std::size_t counts[3] = {0, 0, 0};
    bool quoted = false;
    for (char c : m_text) {
        if (c == '"') {
            // Each quote flips the state, so a doubled quote inside a quoted field leaves it
            // quoted, and separators inside quotes are not counted.
            quoted = !quoted;
        } else if (!quoted && (c == '\n' || c == '\r')) {
            break;
        } else if (!quoted) {
            counts[0] += c == ',';
            counts[1] += c == ';';
            counts[2] += c == '\t';
        }
    }
    // max_element returns the first of equal counts, so comma wins ties, including a header with
    // no separator at all.
    const std::size_t *most = std::max_element(counts, counts + 3);
    m_separator = ",;\t"[most - counts];
}

CsvReader::~CsvReader() = default;

namespace {

// The first separator, line break or quote at or after `from`, or the end of the text.
std::size_t FieldStop(std::string_view text, std::size_t from, char separator)
{
    std::size_t stop;
    switch (separator) {
        case ';':
            // FindFirst takes its bytes as template arguments, so each separator needs its own
            // call.
            stop = FindFirst<';', '\r', '\n', '"'>(text, from);
            break;
        case '\t':
            stop = FindFirst<'\t', '\r', '\n', '"'>(text, from);
            break;
        default:
            stop = FindFirst<',', '\r', '\n', '"'>(text, from);
            break;
    }
    return stop == std::string_view::npos ? text.size() : stop;
}

}  // namespace

bool CsvReader::nextRecord(std::vector<std::string> &fields, std::string &problem)
{
    // At the end of the text the fields are cleared and false is returned. Every other call yields
    // one record, and an empty line gives one empty field.
    if (m_pos >= m_text.size()) {
        fields.clear();
        return false;
    }
    // The fields' strings are used again from record to record, and keep their room.
    std::size_t used = 0;
    // Hands out the next slot, growing the vector only when this record has more fields than any
    // before it. The resize below drops the slots left over.
    auto nextField = [&fields, &used]() -> std::string & {
        if (used == fields.size()) {
            fields.emplace_back();
        }
        std::string &field = fields[used++];
        field.clear();
        return field;
    };
    const std::string_view t = m_text;
    std::size_t i = m_pos;
    const std::size_t startLine = m_line;
    std::string *field = &nextField();
    bool fieldQuoted = false;
    while (i < t.size()) {
        const char c = t[i];
        // A quote opens a quoted field only at the start of a field that is still empty and has
        // not been quoted yet. Anywhere else it is plain text.
        if (c == '"' && field->empty() && !fieldQuoted) {
            fieldQuoted = true;
            ++i;
            while (true) {
                const std::size_t stop = FindFirst<'"', '\r', '\n'>(t, i);
                // With no quote or line break left, the field is never closed. The rest of the
                // text is consumed and the record is returned with a problem, so the caller
                // reports it and reading ends.
                if (stop == std::string_view::npos) {
                    problem = "a quoted field that begins at line " + std::to_string(startLine) +
                              " is never closed";
                    m_pos = t.size();
                    fields.resize(used);
                    return true;
                }
                field->append(t.substr(i, stop - i));
                i = stop;
                if (t[i] == '"') {
                    // A doubled quote stands for one quote and keeps the field open.
                    if (i + 1 < t.size() && t[i + 1] == '"') {
                        *field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // Line breaks inside quotes stay in the field. The line count goes up once per LF
                // or lone CR, so CR LF counts as one line.
                if (t[i] == '\n' || (t[i] == '\r' && (i + 1 >= t.size() || t[i + 1] != '\n'))) {
                    ++m_line;
                }
                *field += t[i++];
            }
            continue;
        }
        if (c == m_separator) {
            field = &nextField();
            fieldQuoted = false;
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            i += (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ? 2 : 1;
            ++m_line;
            break;
        }
        const std::size_t stop = FieldStop(t, i, m_separator);
        // The stop lands here only when the byte is a quote that cannot open a field, since
        // separators and breaks were handled above.
        if (stop == i) {
            *field += c;  // a quote inside a field is text
            ++i;
        } else {
            field->append(t.substr(i, stop - i));
            i = stop;
        }
    }
    fields.resize(used);
    m_pos = i;
    return true;
}

Contact CsvReader::rowToContact(std::vector<std::string> &fields) const
{
    const std::vector<Column> &columns = m_columns->columns;
    // Type columns are gathered first, so a type column placed after its value columns still
    // applies to them.
    std::map<std::string, std::string> kinds;  // group -> the value of its type column
    for (std::size_t i = 0; i < fields.size() && i < columns.size(); ++i) {
        if (columns[i].role == Role::Kind) {
            kinds[columns[i].group] = fields[i];
        }
    }
    auto kindOf = [&kinds](const Column &c) {
        const auto it = kinds.find(c.group);
        return it != kinds.end() && !it->second.empty() ? it->second : c.kind;
    };
    Contact contact;
    std::vector<std::string> groups;  // of the addresses, in column order
    std::map<std::string, PostalAddress> addresses;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::string &value = fields[i];
        // Values are changed in place and some are moved from, so the row's fields are not usable
        // after this call.
        ToLfInPlace(value);
        // Fields of only blanks and tabs are skipped, so they create no address group and no extra
        // line.
        if (value.find_first_not_of(" \t") == std::string::npos) {
            continue;
        }
        if (i >= columns.size()) {
            // Fields past the header's last column become extra lines labelled by their 1-based
            // column number, such as "Column 7".
            contact.addExtra("Column " + std::to_string(i + 1), "", value);
            continue;
        }
        const Column &c = columns[i];
        switch (c.role) {
            // For the name parts, a later column overwrites an earlier one with the same role.
            case Role::Name:
                contact.formattedName = std::move(value);
                break;
            case Role::Given:
                contact.name.given = value;
                break;
            case Role::Middle:
                contact.name.additional = value;
                break;
            case Role::Family:
                contact.name.family = value;
                break;
            case Role::Prefix:
                contact.name.prefix = value;
                break;
            case Role::Suffix:
                contact.name.suffix = value;
                break;
            case Role::Organisation:
                // The first organisation is kept as the contact's organisation, and each one also
                // becomes an extra line.
                if (contact.organisation.empty()) {
                    contact.organisation = value;
                }
                contact.addExtra("Organisation", "", value);
                break;
            case Role::Notes:
                // Several note columns are joined with line feeds in column order.
                if (contact.note.empty()) {
                    contact.note = std::move(value);
                } else {
                    contact.note += '\n';
                    contact.note += value;
                }
                break;
            case Role::Created:
                // A date that cannot be read is kept as an extra line under its header.
                if (auto created = ParseCreated(value)) {
                    contact.created = created;
                } else {
                    contact.addExtra(c.label, "", value);
                }
                break;
            case Role::Email:
                if (contact.firstEmail.empty()) {
                    contact.firstEmail = value;
                }
                contact.addExtra("E-mail", kindOf(c), value);
                break;
            case Role::Phone:
                contact.addExtra("Phone", kindOf(c), value);
                break;
            case Role::Address: {
                // The groups vector records the order in which address groups first appear,
                // because the map itself is sorted by group.
                if (!addresses.count(c.group)) {
                    groups.push_back(c.group);
                }
                PostalAddress &a = addresses[c.group];
                switch (c.part) {
                    case Part::Formatted:
                        a.label = std::move(value);
                        break;
                    case Part::PoBox:
                    case Part::Extended:
                    case Part::Street: {
                        // PO box, extended address and street columns all add street lines in
                        // column order, with each line of a multi-line value added as its own
                        // line.
                        std::size_t start = 0;
                        while (start < value.size()) {
                            const std::size_t end = std::min(value.find('\n', start), value.size());
                            a.streetLines.push_back(value.substr(start, end - start));
                            start = end + 1;
                        }
                        break;
                    }
                    case Part::Locality:
                        a.locality = value;
                        break;
                    case Part::Region:
                        a.region = value;
                        break;
                    case Part::Postcode:
                        a.postcode = value;
                        break;
                    case Part::Country:
                        a.country = value;
                        break;
                }
                break;
            }
            case Role::Extra:
                contact.addExtra(c.label, c.group.empty() ? "" : kindOf(c), value);
                break;
            case Role::Kind:
            case Role::Ignore:
                break;
        }
    }
    for (const std::string &group : groups) {
        PostalAddress &a = addresses[group];
        // The kind is the group's type column value when there is one, even an empty one, else a
        // word group's own name such as "home". Numbered or ungrouped addresses without a type
        // column get no kind.
        const auto it = kinds.find(group);
        if (it != kinds.end()) {
            a.kind = it->second;
        } else if (!group.empty() && !std::isdigit(static_cast<unsigned char>(group.back()))) {
            a.kind = group;
        }
        contact.addresses.push_back(std::move(a));
    }
    return contact;
}

bool CsvReader::readSome(std::size_t count, ReadResult &into)
{
    // This vector lives for one call only, so its strings are reused only between the records of
    // that call.
    std::vector<std::string> fields;
    std::size_t read = 0;
    while (read < count) {
        const std::size_t line = m_line;
        std::string problem;
        if (!nextRecord(fields, problem)) {
            return false;
        }
        if (!m_columns) {
            // A header row with a problem is reported as entry 0. Such a problem also moves the
            // position to the end, so the next nextRecord ends the reading.
            if (!problem.empty()) {
                into.problems.push_back(ReadProblem{0, line, "the header row: " + problem});
                continue;
            }
            // The first problem-free record becomes the header. It is not a row and does not count
            // towards count.
            m_columns = std::make_unique<Columns>();
            for (const std::string &h : fields) {
                m_columns->columns.push_back(Classify(h));
            }
            continue;
        }
        // Rows of only blanks and tabs are neither counted nor numbered. A row with a problem is
        // both counted and numbered, and is reported instead of read.
        if (std::all_of(fields.begin(), fields.end(),
                        [](const std::string &f) {
                            return f.find_first_not_of(" \t") == std::string::npos;
                        }) &&
            problem.empty()) {
            continue;  // blank lines are no rows
        }
        ++m_row;
        ++read;
        if (!problem.empty()) {
            into.problems.push_back(ReadProblem{m_row, line, problem});
            continue;
        }
        into.contacts.push_back(rowToContact(fields));
    }
    // Returns false once the position reaches the end, even when this call read exactly the last
    // rows.
    return m_pos < m_text.size();
}

}  // namespace tessary::exchange
