/*
 * Generates the benchmark cards from one seeded Random and writes them out in three forms.
 * GenerateCards draws, for each card, whether it gets accented text, then its name, address, notes
 * and creation time, all from the same Random. Every draw therefore depends on all draws before
 * it, and a seed and count fix the whole output. FillTable and WriteCardFile put the cards into an
 * in-memory card table and its file. WriteSqlScript and WriteNotesText stream text through
 * OpenOutput.
 */
#include "bench/card_generator.h"

#include "file/stream_format.h"
#include "file/table_io.h"
#include "store/memtable.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <unordered_set>

namespace tessary::bench {

namespace {

// splitmix64: small, fast and the same everywhere, unlike the standard distributions.
class Random
{
public:
    explicit Random(std::uint64_t seed)
        : m_state(seed)
    {}

    std::uint64_t Next()
    {
        // The state moves on by a fixed odd constant, and the result is mixed by two
        // xor-shift-multiply rounds and a last xor-shift. Each call yields the next 64-bit value
        // of the sequence.
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, n).
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

    // Uniform in [0, 1).
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

    // Example: Chance(0.3) is true when Unit() falls below 0.3, about three draws in ten.
    bool Chance(double p) { return Unit() < p; }

    // A standard normal value by the Box–Muller transform, built from two draws of Unit().
    double Normal()
    {
        // Unit() can return 0 but never 1, so u lies in (0, 1] and log(u) stays finite.
        const double u = 1.0 - Unit();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * Unit());
    }

    // N is deduced from the table itself, so a word table can grow without any caller changing.
    template <typename T, std::size_t N>
    const T &Pick(const T (&items)[N])
    {
        return items[Below(N)];
    }

private:
    std::uint64_t m_state;
};

// Each plain surname part joins one of these 60 heads to one of the 30 tails below, giving 1,800
// parts; for example Ash and by give Ashby.
const char *const kSurnameHeads[] = {
    "Ash",   "Black", "Brad",  "Brook", "Cald", "Carr", "Chad", "Clay", "Cort", "Dal",
    "Dun",   "East",  "Fair",  "Fen",   "Ford", "Gar",  "Glen", "Grey", "Hal",  "Hart",
    "Haw",   "Hol",   "Kent",  "Kirk",  "Lang", "Lind", "Marl", "Mel",  "Mor",  "Nor",
    "Oak",   "Pem",   "Pres",  "Rad",   "Red",  "Ros",  "Rut",  "Sal",  "Shel", "Stan",
    "Stock", "Sut",   "Thorn", "Tal",   "Ver",  "Wal",  "Wes",  "Whit", "Wind", "Wy",
    "Bel",   "Cran",  "Dar",   "Elm",   "Fal",  "Gil",  "Hen",  "Ken",  "Lock", "Mar",
};
const char *const kSurnameTails[] = {
    "by",    "ton",  "ley",   "well",  "wood",   "field", "more", "bury", "ford", "ham",
    "worth", "den",  "stone", "brook", "dale",   "wick",  "son",  "man",  "er",   "ridge",
    "combe", "holt", "mere",  "shaw",  "thorpe", "cott",  "gate", "land", "lowe", "sley",
};
// Joanne, Hannah, Dianne, Leanne and Marianne contain the letters of kNameSearchText, so that
// search matches a share of the cards.
const char *const kGivenNames[] = {
    "Ann",         "Anna",    "Annette", "Joanne",      "Hannah",    "Dianne",    "Leanne",
    "Marianne",    "Adam",    "Alice",   "Arthur",      "Beatrice",  "Benjamin",  "Carol",
    "Charles",     "Clara",   "Daniel",  "Diana",       "Edward",    "Eleanor",   "Emily",
    "Frances",     "Frank",   "George",  "Grace",       "Harold",    "Helen",     "Henry",
    "Irene",       "Isaac",   "Jack",    "James",       "Jane",      "John",      "Julia",
    "Karen",       "Kenneth", "Laura",   "Lewis",       "Linda",     "Margaret",  "Mark",
    "Martha",      "Michael", "Nancy",   "Nicholas",    "Olivia",    "Oscar",     "Patricia",
    "Paul",        "Peter",   "Rachel",  "Richard",     "Robert",    "Ruth",      "Samuel",
    "Sarah",       "Simon",   "Sophie",  "Stephen",     "Susan",     "Thomas",    "Victoria",
    "Walter",      "William", "Zoe",     "Christopher", "Elizabeth", "Alexandra", "Maximilian",
    "Bartholomew",
};
// Non-ASCII names and words for about one card in twenty.
const char *const kAccentedSurnames[] = {
    "Müller", "Ødegård", "Nuñez",   "Łukasik", "Åkesson", "Françoise", "Dvořák", "Gómez",
    "Søren",  "Björk",   "Sánchez", "Kovač",   "Ñúñez",   "Özdemir",   "Şahin",  "Čapek",
};
const char *const kAccentedWords[] = {
    "café", "naïve", "façade", "Zürich", "Malmö", "déjà", "Kraków", "São", "résumé", "crème",
};
const char *const kStreets[] = {
    "Elm Street",    "Oak Avenue",  "Maple Road",     "High Street",
    "Church Lane",   "Mill Road",   "Station Road",   "Park Avenue",
    "Victoria Road", "King Street", "Queen's Drive",  "Bridge Way",
    "Orchard Close", "Meadow View", "Riverside Walk", "Chestnut Grove",
};
const char *const kCities[] = {
    "Springfield", "Riverton", "Lakewood",   "Fairview", "Georgetown",
    "Franklin",    "Clinton",  "Greenville", "Bristol",  "Salem",
    "Madison",     "Ashland",  "Oxford",     "Milton",   "Newport",
};
const char *const kRegions[] = {"NY", "CA", "TX", "WA", "OR", "MA", "IL", "OH", "PA", "MI"};
// The list includes garden, kNotesSearchText, so the notes search matches some cards and not most.
const char *const kWords[] = {
    "the",       "a",         "and",        "to",        "of",          "in",       "for",
    "on",        "with",      "at",         "by",        "from",        "about",    "after",
    "before",    "call",      "called",     "phone",     "email",       "letter",   "visit",
    "visited",   "meeting",   "lunch",      "dinner",    "birthday",    "wedding",  "party",
    "holiday",   "summer",    "winter",     "spring",    "autumn",      "garden",   "house",
    "office",    "school",    "church",     "hospital",  "doctor",      "dentist",  "lawyer",
    "bank",      "account",   "invoice",    "payment",   "order",       "delivery", "package",
    "gift",      "card",      "present",    "book",      "books",       "recipe",   "cake",
    "wine",      "coffee",    "tea",        "children",  "daughter",    "son",      "wife",
    "husband",   "mother",    "father",     "sister",    "brother",     "cousin",   "friend",
    "neighbour", "colleague", "manager",    "client",    "project",     "contract", "renewal",
    "insurance", "car",       "train",      "flight",    "hotel",       "trip",     "weekend",
    "Monday",    "Tuesday",   "Wednesday",  "Thursday",  "Friday",      "morning",  "evening",
    "afternoon", "note",      "remember",   "ask",       "send",        "sent",     "received",
    "returned",  "borrowed",  "lent",       "owes",      "paid",        "moved",    "new",
    "old",       "address",   "number",     "extension", "mobile",      "fax",      "likes",
    "prefers",   "allergic",  "vegetarian", "golf",      "tennis",      "chess",    "piano",
    "violin",    "painting",  "fishing",    "travel",    "photos",      "album",    "music",
    "concert",   "theatre",   "is",         "was",       "will",        "has",      "had",
    "not",       "very",      "good",       "busy",      "retired",     "works",    "lives",
    "near",      "since",     "until",      "every",     "year",        "month",    "week",
    "day",       "time",      "last",       "next",      "first",       "second",   "third",
    "committee", "club",      "society",    "reunion",   "anniversary", "plans",
};

constexpr double kFirstCreated = 38718;  // 1 January 2006
// Creation days are drawn as whole offsets from 0 to 7,304 after kFirstCreated.
constexpr double kDaysCreated = 7305;    // twenty years

std::string SurnamePart(Random &random)
{
    return std::string(random.Pick(kSurnameHeads)) + random.Pick(kSurnameTails);
}

// A surname with one vowel accented: as many of them as of plain ones, so names stay unique.
std::string AccentedSurname(Random &random)
{
    // Three draws in ten take a ready-made name from kAccentedSurnames. The rest accent one letter
    // of a generated part.
    if (random.Chance(0.3)) {
        return random.Pick(kAccentedSurnames);
    }

    // Each plain letter maps to three accented forms, one chosen at random; the table covers n as
    // well as vowels.
    static const struct
    {
        char plain;
        const char *accented[3];
    } kVowels[] = {
        {'a', {"á", "ä", "å"}}, {'e', {"é", "è", "ë"}}, {'o', {"ö", "ø", "ó"}},
        {'u', {"ü", "ú", "ů"}}, {'i', {"í", "ï", "ı"}}, {'n', {"ñ", "ń", "ň"}},
    };

    std::string surname = SurnamePart(random);
    // Up to surname.size() random positions are tried, and a position whose letter is not in the
    // table is passed over. Example: for Kentby, a draw on e may give Këntby. If every try misses,
    // ë is appended instead.
    for (std::size_t tries = 0; tries < surname.size(); ++tries) {
        const std::size_t at = random.Below(surname.size());
        for (const auto &vowel : kVowels) {
            if (surname[at] == vowel.plain) {
                return surname.substr(0, at) + vowel.accented[random.Below(3)] +
                       surname.substr(at + 1);
            }
        }
    }
    return surname + "ë";
}

std::string MakeName(Random &random, bool accented)
{
    // Only the first part carries the accent. The hyphenated second part, added one time in four,
    // is always plain.
    std::string surname = accented ? AccentedSurname(random) : SurnamePart(random);
    if (random.Chance(0.25)) {
        surname += "-" + SurnamePart(random);
    }
    std::string given = random.Pick(kGivenNames);
    // Three given names in ten get an initial, a capital from A to Z and a full stop. An example
    // full name is Kentby-Oakton, Jane K.
    if (random.Chance(0.3)) {
        given += " ";
        given += static_cast<char>('A' + random.Below(26));
        given += ".";
    }
    return surname + ", " + given;
}

// Characters, counting each UTF-8 sequence once.
std::size_t CharCount(const std::string &text)
{
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting every other byte counts
    // characters. Müller is 7 bytes and 6 characters.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string MakeAddress(Random &random, bool accented)
{
    // Below(2999) gives 0 to 2998, so street numbers run from 1 to 2999.
    std::string street = std::to_string(1 + random.Below(2999)) + " " + random.Pick(kStreets);
    // On accented cards, half the cities are swapped for an accented word.
    std::string city =
        accented && random.Chance(0.5) ? random.Pick(kAccentedWords) : random.Pick(kCities);
    char zip[8];
    // %05u pads to five digits, so a draw of 42 prints 00042. Eight bytes hold the digits and the
    // terminator.
    std::snprintf(zip, sizeof zip, "%05u", static_cast<unsigned>(random.Below(100000)));
    return street + "\r\n" + city + ", " + random.Pick(kRegions) + " " + zip + "\r\nUSA";
}

// Log-normal lengths: median 330 bytes for the notes that are not empty, one in ten empty, so
// the median of all cards is near 300; nothing past 20 KB.
std::size_t NotesLength(Random &random)
{
    if (random.Chance(0.10)) {
        return 0;
    }
    // Example: a normal draw of 0 gives 330 bytes, and a draw of 1 gives 330 × e^1.1, about 991.
    // The clamp keeps extreme draws within 1 to 20480.
    const double length = 330.0 * std::exp(1.1 * random.Normal());
    return static_cast<std::size_t>(std::clamp(length, 1.0, 20480.0));
}

std::string MakeNotes(Random &random, bool accented)
{
    const std::size_t length = NotesLength(random);
    std::string notes;
    notes.reserve(length + 16);
    bool sentenceStart = true;
    std::size_t wordsInSentence = 0;
    // Words are added until the length is reached or passed; the overshoot is trimmed below.
    while (notes.size() < length) {
        std::string word =
            accented && random.Chance(0.05) ? random.Pick(kAccentedWords) : random.Pick(kWords);
        // The first word of a sentence is capitalised when it starts with an ASCII lower-case
        // letter. Words such as Zürich stay as they are.
        if (sentenceStart && word[0] >= 'a' && word[0] <= 'z') {
            word[0] = static_cast<char>(word[0] - 'a' + 'A');
        }
        if (!notes.empty()) {
            // Words are separated by a space, except that a new sentence starts on a new line (CR
            // LF) one time in five.
            notes += sentenceStart ? (random.Chance(0.2) ? "\r\n" : " ") : " ";
        }
        notes += word;
        // A sentence has at least six words. From the sixth on, each word ends it with chance 0.2,
        // and Chance is drawn only once the count reaches six.
        sentenceStart = ++wordsInSentence >= 6 && random.Chance(0.2);
        if (sentenceStart) {
            notes += ".";
            wordsInSentence = 0;
        }
    }
    // Cut back to the length at a character boundary.
    while (notes.size() > length && !notes.empty()) {
        // Each pass drops the last byte, then any continuation bytes now at the end, then their
        // lead byte (0xC0 or above). The text therefore always ends on a whole UTF-8 character and
        // may come out a few bytes short of length.
        notes.pop_back();
        while (!notes.empty() && (static_cast<unsigned char>(notes.back()) & 0xC0) == 0x80) {
            notes.pop_back();
        }
        if (!notes.empty() && static_cast<unsigned char>(notes.back()) >= 0xC0) {
            notes.pop_back();
        }
    }
    // A cut inside a CR LF separator can leave a lone CR, which is removed here along with
    // trailing spaces.
    while (!notes.empty() && (notes.back() == ' ' || notes.back() == '\r')) {
        notes.pop_back();
    }
    return notes;
}

std::string SqlText(const std::string &text)
{
    // Empty text becomes an unquoted SQL NULL.
    if (text.empty()) {
        return "NULL";
    }
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        // Single quotes are doubled inside the literal, so Queen's Drive becomes 'Queen''s Drive'.
        if (c == '\'') {
            quoted += '\'';
        }
    }
    return quoted + "'";
}

std::ofstream OpenOutput(const std::string &path)
{
    // Binary mode writes the CR LF of addresses and notes byte for byte, and trunc replaces any
    // older file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot create " + path);
    }
    return out;
}

}  // namespace

std::vector<GeneratedCard> GenerateCards(std::size_t count, std::uint64_t seed)
{
    Random random(seed);
    std::vector<GeneratedCard> cards;
    cards.reserve(count);
    std::unordered_set<std::string> names;
    // Loops until count cards are accepted. Rejected names use up draws but add no card, so the
    // seed still fixes the output.
    while (cards.size() < count) {
        // On average one card in twenty gets accented text, in its name, address and notes alike.
        const bool accented = random.Chance(0.05);
        GeneratedCard card;
        card.name = MakeName(random, accented);
        const std::size_t length = CharCount(card.name);
        // Names outside 10 to 40 characters, or already taken, are skipped before anything else is
        // drawn. Example: Wyby, Ann has 9 characters and is skipped, and a repeated name fails the
        // insert into names.
        if (length < 10 || length > 40 || !names.insert(card.name).second) {
            continue;
        }
        card.address = MakeAddress(random, accented);
        card.notes = MakeNotes(random, accented);
        const double day =
            kFirstCreated +
            static_cast<double>(random.Below(static_cast<std::size_t>(kDaysCreated)));
        // Whole seconds are added as a fraction of a day: 43200 seconds gives day + 0.5.
        card.created = day + static_cast<double>(random.Below(86400)) / 86400.0;
        cards.push_back(std::move(card));
    }
    return cards;
}

void FillTable(store::TqelMemTable &table, const std::vector<GeneratedCard> &cards)
{
    // Fields are defined only on a closed table; an open table is used as it is.
    if (!table.Active()) {
        store::DefineCardFields(table);
        table.Open();
    }
    table.SetAutoIncMinValue(1);
    // The field references are looked up once and reused for every appended card.
    store::TField &name = table.FieldByName("NAME");
    store::TField &address = table.FieldByName("MAILING_ADDRESS");
    store::TField &notes = table.FieldByName("TEXT");
    store::TField &created = table.FieldByName("DATE_CREATED");
    for (const GeneratedCard &card : cards) {
        table.Append();
        name.SetAsString(card.name);
        address.SetAsString(card.address);
        notes.SetAsString(card.notes);
        created.SetAsDateTime(card.created);
        table.Post();
    }
    table.First();
}

void WriteCardFile(const std::string &folder, const std::vector<GeneratedCard> &cards)
{
    // The table lives only for this call; the written file is its only result.
    store::TqelMemTable table("qelCards");
    FillTable(table, cards);
    file::TqelBinaryStreamFormat format;
    file::WriteTableFile(table, folder + "/mydata.data", &format);
}

void WriteSqlScript(const std::string &folder, const std::vector<GeneratedCard> &cards)
{
    std::ofstream out = OpenOutput(folder + "/cards.sql");
    // The script turns off SQLite's journal and wraps every insert in one transaction, which the
    // COMMIT below closes.
    out << "PRAGMA journal_mode = OFF;\nBEGIN;\n"
           "CREATE TABLE cards (id INTEGER PRIMARY KEY, name TEXT NOT NULL, "
           "mailing_address TEXT, notes TEXT, date_created REAL NOT NULL);\n";
    char created[32];
    // The id column is the index plus one, so ids run from 1 in generation order.
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const GeneratedCard &card = cards[i];
        // Nine decimals keep whole seconds, since one second is about 0.0000116 of a day.
        std::snprintf(created, sizeof created, "%.9f", card.created);
        out << "INSERT INTO cards VALUES (" << i + 1 << ", " << SqlText(card.name) << ", "
            << SqlText(card.address) << ", " << SqlText(card.notes) << ", " << created << ");\n";
    }
    out << "COMMIT;\n";
    // flush reports a failed write here, which the stream's destructor would not.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + folder + "/cards.sql");
    }
}

void WriteNotesText(const std::string &folder, const std::vector<GeneratedCard> &cards)
{
    std::ofstream out = OpenOutput(folder + "/notes.txt");
    for (const GeneratedCard &card : cards) {
        // Notes holding CR LF span several lines, so lines and cards do not match one to one, and
        // empty notes give an empty line.
        out << card.notes << '\n';
    }
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + folder + "/notes.txt");
    }
}

}  // namespace tessary::bench
