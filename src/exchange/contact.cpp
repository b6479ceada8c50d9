/*
 * Turns a Contact gathered from another address book into the CardValues of one card, and holds
 * text helpers that the exchange formats share. ContactToCard takes the name from WantedName and
 * picks one postal address as the mailing address. It then puts the note, every other non-empty
 * address and the extra lines into the notes as CR LF lines. The LF and CR LF converters map
 * between the line feeds of Contact texts and the CR LF of the card, and AppendCreated and
 * ParseCreated write and read the creation date: a day count from 30 December 1899 with the time
 * of day as its fraction.
 */
#include "exchange/contact.h"

#include "exchange/text_input.h"

#include "store/datetime.h"
#include "store/fields.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace tessary::exchange {

namespace {

// Every byte up to 32, meaning the space and the control characters, counts as blank, and empty
// text is blank. Bytes above 127 never count as blank, so non-ASCII text is not blank.
bool Blank(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) > 32) {
            return false;
        }
    }
    return true;
}

// Blank words are dropped, and the separator goes only between two words: appending "b" to ""
// gives "b", and appending it to "a" gives "a b". The word itself is appended untrimmed.
void AppendWord(std::string &to, const std::string &word, const char *separator = " ")
{
    if (Blank(word)) {
        return;
    }
    if (!to.empty()) {
        to += separator;
    }
    to += word;
}

// A multi-line address on one labelled line.
std::string OneLine(const std::string &text)
{
    // Each line of the text becomes one piece, joined with ", ", and blank lines vanish: "1 Main
    // St\n\nSpringfield\n" gives "1 Main St, Springfield".
    std::string line;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        AppendWord(line, text.substr(start, end - start), ", ");
        start = end + 1;
    }
    return line;
}

std::string Labelled(const std::string &label, const std::string &kind, const std::string &value)
{
    return kind.empty() ? label + ": " + value : label + " (" + kind + "): " + value;
}

}  // namespace

bool PostalAddress::empty() const
{
    // The kind and the preferred flag are not looked at, so an address whose parts are all
    // whitespace counts as empty whatever its kind.
    if (!Blank(label) || !Blank(locality) || !Blank(region) || !Blank(postcode) ||
        !Blank(country)) {
        return false;
    }
    for (const std::string &line : streetLines) {
        if (!Blank(line)) {
            return false;
        }
    }
    return true;
}

std::string PostalAddress::envelope() const
{
    if (!label.empty()) {
        return label;
    }
    std::string lines;
    for (const std::string &line : streetLines) {
        AppendWord(lines, line, "\n");
    }
    // Locality "Springfield", region "IL" and postcode "62704" give the town line "Springfield, IL
    // 62704". Without a locality, the region starts the line with no comma.
    std::string town = locality;
    AppendWord(town, region, town.empty() ? "" : ", ");
    AppendWord(town, postcode);
    AppendWord(lines, town, "\n");
    AppendWord(lines, country, "\n");
    return lines;
}

std::string PersonName::cardForm() const
{
    // Prefix "Dr", given "Ann", family "Lee" and suffix "Jr" give "Lee, Dr Ann Jr". Without the
    // given name, the same parts give "Dr Lee Jr".
    std::string first = prefix;
    AppendWord(first, given);
    AppendWord(first, additional);
    if (!Blank(family) && !Blank(given)) {
        AppendWord(first, suffix);
        return family + ", " + first;
    }
    AppendWord(first, family);
    AppendWord(first, suffix);
    return first;
}

void Contact::addExtra(const std::string &label, const std::string &kind, const std::string &value)
{
    if (!Blank(value)) {
        extraLines.push_back(Labelled(label, kind, value));
    }
}

std::string WantedName(const Contact &contact)
{
    // Each step is taken only when the one before is blank. When all are blank, the first e-mail
    // is returned as it is, which can be empty.
    if (!Blank(contact.formattedName)) {
        return contact.formattedName;
    }
    std::string person = contact.name.cardForm();
    if (!Blank(person)) {
        return person;
    }
    if (!Blank(contact.organisation)) {
        return contact.organisation;
    }
    return contact.firstEmail;
}

CardValues ContactToCard(const Contact &contact, double now)
{
    CardValues card;
    ContactToCard(contact, now, card);
    return card;
}

void ContactToCard(const Contact &contact, double now, CardValues &card)
{
    if (!Blank(contact.formattedName)) {
        card.name.assign(contact.formattedName);
    } else {
        card.name = WantedName(contact);
    }
    card.dateCreated = contact.created.value_or(now);

    const PostalAddress *mailing = nullptr;
    for (const PostalAddress &address : contact.addresses) {
        // The first non-empty address is taken, and it is replaced only by a preferred one while
        // it is not preferred itself. So the first preferred address wins, else the first
        // non-empty one.
        if (!address.empty() && (!mailing || (address.preferred && !mailing->preferred))) {
            mailing = &address;
        }
    }
    // The texts go straight into the card's buffers, which keep their room from card to card.
    card.notes.clear();
    // The note comes first. Each later line gets a CR LF before it only when the notes already
    // hold text, so with an empty note the first labelled line opens the notes.
    AppendCrLf(card.notes, contact.note);
    auto addLine = [&card](std::string_view line) {
        if (!card.notes.empty()) {
            card.notes += "\r\n";
        }
        AppendCrLf(card.notes, line);
    };
    for (const PostalAddress &address : contact.addresses) {
        if (&address != mailing && !address.empty()) {
            // Every other address becomes one line such as "Address (home): 1 Main St,
            // Springfield", with its envelope lines joined by OneLine.
            addLine(Labelled("Address", address.kind, OneLine(address.envelope())));
        }
    }
    for (const std::string &line : contact.extraLines) {
        addLine(line);
    }
    card.mailingAddress.clear();
    if (mailing) {
        if (mailing->label.empty()) {
            AppendCrLf(card.mailingAddress, mailing->envelope());
        } else {
            AppendCrLf(card.mailingAddress, mailing->label);
        }
    }
}

std::string ToCrLf(std::string_view text)
{
    std::string out;
    AppendCrLf(out, text);
    return out;
}

void AppendCrLf(std::string &out, std::string_view text)
{
    out.reserve(out.size() + text.size() + text.size() / 32);
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs without a line break are copied whole: notes are mostly such runs.
        const std::size_t stop = FindFirst<'\r', '\n'>(text, i);
        if (stop == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, stop - i));
        out += "\r\n";
        // A CR LF pair is consumed as one break, and a lone CR or LF as one: "a\rb\nc\r\nd"
        // becomes "a\r\nb\r\nc\r\nd".
        i = stop + (text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n' ? 2 : 1);
    }
}

std::string ToLf(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t stop = text.find('\r', i);
        if (stop == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, stop - i));
        out += '\n';
        i = stop + (stop + 1 < text.size() && text[stop + 1] == '\n' ? 2 : 1);
    }
    return out;
}

void ToLfInPlace(std::string &text)
{
    std::size_t from = text.find('\r');
    if (from == std::string::npos) {
        return;
    }
    // The index to never passes from, since each break writes one byte and consumes one or two.
    // The text is therefore compacted towards its start, and because the runs overlap their new
    // places, memmove is needed.
    std::size_t to = from;
    while (from < text.size()) {
        // Here text[from] is a carriage return; the run after it moves up whole.
        text[to++] = '\n';
        from += from + 1 < text.size() && text[from + 1] == '\n' ? 2 : 1;
        const std::size_t next = std::min(text.find('\r', from), text.size());
        std::memmove(text.data() + to, text.data() + from, next - from);
        to += next - from;
        from = next;
    }
    text.resize(to);
}

std::string FormatCreated(double dateTime)
{
    std::string text;
    AppendCreated(text, dateTime);
    return text;
}

void AppendCreated(std::string &out, double dateTime)
{
    const store::TTimeStamp stamp = store::DateTimeToTimeStamp(dateTime);
    using namespace std::chrono;
    // Day 1 is 1 January 0001; the clock's day 0 is 1 January 1970.
    constexpr std::int64_t kDaysTo1970 = store::kDateDelta + 25569;
    const year_month_day date{sys_days(days(stamp.Date - kDaysTo1970))};
    const int y = static_cast<int>(date.year());
    // Years outside 1 to 9999 do not fit four digits, so the store's formatter writes them. Its
    // character at index 10 becomes the T, and a 23-byte result ending in ".000" is cut to 19
    // bytes.
    if (y < 1 || y > 9999) {
        std::string text = store::FormatDateTime(dateTime);  // "yyyy-mm-dd hh:nn:ss.zzz"
        text[10] = 'T';
        if (text.size() == 23 && text.compare(19, 4, ".000") == 0) {
            text.resize(19);
        }
        out += text;
        return;
    }
    const std::int64_t t = stamp.Time;
    const int ms = static_cast<int>(t % 1000);
    char buf[23];
    auto put = [&buf](int at, int digits, int value) {
        for (int i = at + digits - 1; i >= at; --i) {
            buf[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    };
    put(0, 4, y);
    buf[4] = '-';
    put(5, 2, static_cast<int>(static_cast<unsigned>(date.month())));
    buf[7] = '-';
    put(8, 2, static_cast<int>(static_cast<unsigned>(date.day())));
    buf[10] = 'T';
    // Time is in milliseconds since midnight: 45296789 gives 12 hours, 34 minutes, 56 seconds and
    // 789 milliseconds.
    put(11, 2, static_cast<int>(t / 3600000));
    buf[13] = ':';
    put(14, 2, static_cast<int>(t / 60000 % 60));
    buf[16] = ':';
    put(17, 2, static_cast<int>(t / 1000 % 60));
    buf[19] = '.';
    put(20, 3, ms);
    out.append(buf, ms == 0 ? 19 : 23);
}

namespace {

// "yyyy-mm-ddThh:nn:ss" with ".zzz" or without, as our export writes it, on or after 30
// December 1899; nothing for any other form, which ParseDateTime then decides.
std::optional<double> ParseExportedCreated(std::string_view text)
{
    // Only the exact widths and punctuation of the export pass, and this runs before any trimming,
    // so text with surrounding blanks goes on to the general path of ParseCreated.
    if ((text.size() != 19 && text.size() != 23) || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || text[13] != ':' ||
        text[16] != ':' || (text.size() == 23 && text[19] != '.')) {
        return std::nullopt;
    }
    auto number = [&text](std::size_t at, std::size_t digits, int &value) {
        value = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return false;
            }
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, s, ms = 0;
    if (!number(0, 4, y) || !number(5, 2, mo) || !number(8, 2, d) || !number(11, 2, h) ||
        !number(14, 2, mi) || !number(17, 2, s) || (text.size() == 23 && !number(20, 3, ms))) {
        return std::nullopt;
    }
    using namespace std::chrono;
    const year_month_day date{year(y), month(static_cast<unsigned>(mo)),
                              day(static_cast<unsigned>(d))};
    // The check date.ok() rejects days that the month lacks, such as 2009-02-30, and months 0 or
    // 13.
    if (y < 1 || !date.ok() || h > 23 || mi > 59 || s > 59) {
        return std::nullopt;
    }
    // Days are counted from 30 December 1899: "1900-01-01T12:00:00" gives 2 days and a fraction of
    // 0.5, so the result is 2.5.
    const auto days = (sys_days(date) - sys_days(year(1899) / December / 30)).count();
    if (days < 0) {
        return std::nullopt;
    }
    const double fraction =
        (h * 3600000.0 + mi * 60000.0 + s * 1000.0 + ms) / static_cast<double>(store::kMSecsPerDay);
    return static_cast<double>(days) + fraction;
}

}  // namespace

std::optional<double> ParseCreated(std::string_view text)
{
    if (const auto exported = ParseExportedCreated(text)) {
        return exported;
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) {
        text.remove_suffix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) {
        text.remove_prefix(1);
    }
    std::string value(text);
    if (value.size() > 10 && (value[10] == 'T' || value[10] == 't')) {
        value[10] = ' ';
    }
    double dateTime = 0;
    // Anything shorter than a full ten-byte date is rejected without asking the store's parser.
    if (value.size() < 10 || !store::ParseDateTime(value, dateTime)) {
        return std::nullopt;
    }
    return dateTime;
}

}  // namespace tessary::exchange
