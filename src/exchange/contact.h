// What a card file can take from another address book: the values read from a vCard or a CSV
// row, before they become a card. Line breaks in these texts are plain line feeds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::exchange {

// One card's values outside the table: what an export writes and an import adds.
struct CardValues
{
    std::string name;
    std::string mailingAddress;  // line breaks as CR LF, as the table holds them
    std::string notes;           // line breaks as CR LF
    double dateCreated = 0;      // days since 30 December 1899, local time
};

// The same values as views, for writing them out without copies.
struct CardView
{
    std::string_view name, mailingAddress, notes;
    double dateCreated = 0;

    CardView() = default;

    CardView(const CardValues &card)  // NOLINT(google-explicit-constructor): a view of it
        : name(card.name)
        , mailingAddress(card.mailingAddress)
        , notes(card.notes)
        , dateCreated(card.dateCreated)
    {}
};

struct PostalAddress
{
    std::string kind;   // "home", "work", a user's own label...; empty when none was given
    std::string label;  // the formatted address as the producer laid it out; may be empty
    std::vector<std::string> streetLines;  // post office box, extended address, street lines
    std::string locality, region, postcode, country;
    bool preferred = false;

    bool empty() const;
    // The label when there is one, else the parts as on an envelope: street lines; locality,
    // region and postcode; country.
    std::string envelope() const;
};

struct PersonName
{
    std::string family, given, additional, prefix, suffix;

    // "Family, Prefix Given Additional Suffix" when both family and given names exist, else
    // the parts there are in the order prefix, given, additional, family, suffix.
    std::string cardForm() const;
};

struct Contact
{
    std::string formattedName;
    PersonName name;
    std::string organisation;
    std::string firstEmail;
    std::vector<PostalAddress> addresses;
    std::string note;
    std::optional<double> created;  // from our own export only
    // Everything else, as labelled lines in reading order ("Phone (cell): +1 555 0100").
    std::vector<std::string> extraLines;

    // "Label (kind): value", or "Label: value" without a kind.
    void addExtra(const std::string &label, const std::string &kind, const std::string &value);
};

// The name a card takes before the card rules apply: the formatted name, else the person's
// name, else the organisation, else the first e-mail address.
std::string WantedName(const Contact &contact);

// The card a contact becomes: the mailing address is the preferred postal address, else the
// first; the other addresses, and everything else the card has no field for, follow the note as
// labelled lines. A contact without a creation date gets `now`.
CardValues ContactToCard(const Contact &contact, double now);
// The same into `card`, whose strings keep their room: for many contacts in a row.
void ContactToCard(const Contact &contact, double now, CardValues &card);

// Line feeds, CR LF and lone carriage returns all become CR LF.
std::string ToCrLf(std::string_view text);
// The same, appended to `out`.
void AppendCrLf(std::string &out, std::string_view text);
// CR LF and lone carriage returns become line feeds.
std::string ToLf(std::string_view text);
// The same in place.
void ToLfInPlace(std::string &text);

// The card's creation date as ISO 8601 local time: "2009-06-19T12:00:00", with ".zzz" only when
// the milliseconds are not zero.
std::string FormatCreated(double dateTime);
// The same, appended to `out`.
void AppendCreated(std::string &out, double dateTime);
// Reads FormatCreated's form; a blank instead of the "T" and a date alone are taken too.
std::optional<double> ParseCreated(std::string_view text);

}  // namespace tessary::exchange
