// Walks over every card: locate finds the first visible match, and the visible-record list (which
// reads values directly) gives what First and Next visit, errors included.
#include "card_table_fixture.h"

#include "store/errors.h"
#include "store/memtable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tessary::store::testing {
namespace {

class WalkTest : public CardTableTest
{
protected:
    static constexpr int kCards = 40;

    struct Card
    {
        const char *name = nullptr;     // default "Card <ID>"
        const char *notes = "keep";     // a LIKE '*keep*' filter hides the card without it
        const char *address = nullptr;  // default none
    };

    // A table of kCards cards and no filter; `special` replaces the cards at its 0-based rows.
    void refill(const std::map<int, Card> &special)
    {
        table.SetFiltered(false);
        table.SetFilter("");
        table.Close();
        table.Open();
        for (int row = 0; row < kCards; ++row) {
            const auto it = special.find(row);
            const Card card = it == special.end() ? Card() : it->second;
            appendCard(card.name ? card.name : "Card " + std::to_string(row + 1), card.notes,
                       card.address ? card.address : "");
        }
    }

    // The ID of the card a locate lands on, 0 when it finds none.
    int locate(const char *field, const TVariant &key)
    {
        table.Last();
        const int before = id();
        const bool found = table.Locate(field, key, 0);
        if (!found) {
            EXPECT_EQ(id(), before) << "a failed locate moved";
        }
        return found ? id() : 0;
    }
};

TEST_F(WalkTest, LocateFindsTheFirstVisibleMatchInRowOrder)
{
    const char *keep = "TEXT LIKE '*keep*'";
    const char *decomposed = "Zoe\xCC\x88";  // canonically equal to the composed name below

    const struct
    {
        const char *what;
        std::map<int, Card> cards;
        const char *filter;  // nullptr: no filter
        const char *field;
        TVariant key;
        int id;
    } kCases[] = {
        {"a match in each half", {{3, {"Dup"}}, {30, {"Dup"}}}, nullptr, "NAME", "Dup", 4},
        {"only in the second half", {{30, {"Dup"}}}, nullptr, "NAME", "Dup", 31},
        {"on the head start's row", {{0, {"Dup"}}, {30, {"Dup"}}}, nullptr, "NAME", "Dup", 1},
        {"on the last row", {{39, {"Dup"}}}, nullptr, "NAME", "Dup", 40},
        {"the second half's first match hidden",
         {{25, {"Dup", "drop"}}, {33, {"Dup"}}},
         keep,
         "NAME",
         "Dup",
         34},
        {"the first half's match hidden",
         {{3, {"Dup", "drop"}}, {30, {"Dup"}}},
         keep,
         "NAME",
         "Dup",
         31},
        {"every match hidden",
         {{3, {"Dup", "drop"}}, {30, {"Dup", "drop"}}},
         keep,
         "NAME",
         "Dup",
         0},
        {"none", {}, nullptr, "NAME", "Nobody", 0},
        {"compared by the locale",
         {{28, {"Zo\xC3\xAB"}}, {35, {"Zo\xC3\xAB"}}},
         nullptr,
         "NAME",
         decomposed,
         29},
        {"a number in the second half", {}, nullptr, "ID", 35, 35},
        {"a number hidden", {{34, {nullptr, "drop"}}}, keep, "ID", 35, 0},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        refill(c.cards);
        if (c.filter) {
            table.SetFilter(c.filter);
            table.SetFiltered(true);
        }
        EXPECT_EQ(locate(c.field, c.key), c.id);
    }
}

TEST_F(WalkTest, LocateRaisesTheErrorOfTheFirstMatchTested)
{
    // The filter compiles each card's address as a pattern: "*" lets the card through, "[" is an
    // invalid mask, so testing that card raises the error.
    const struct
    {
        const char *what;
        std::map<int, Card> cards;
        bool raises;
        int id;
    } kCases[] = {
        {"a visible match before the failing one",
         {{3, {"Dup", "", "*"}}, {30, {"Dup", "", "["}}},
         false,
         4},
        {"the failing one first", {{3, {"Dup", "", "["}}, {30, {"Dup", "", "*"}}}, true, 0},
        {"a hidden match, then the failing one",
         {{3, {"Dup", "", "x"}}, {30, {"Dup", "", "["}}},
         true,
         0},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        refill(c.cards);
        table.SetFilter("NAME LIKE UPPER(MAILING_ADDRESS)");
        try {
            table.SetFiltered(true);  // may meet the failing card while going to the first
        } catch (const EMaskException &) {
        }
        if (c.raises) {
            EXPECT_THROW(table.Locate("NAME", "Dup", 0), EMaskException);
        } else {
            EXPECT_TRUE(table.Locate("NAME", "Dup", 0));
            EXPECT_EQ(id(), c.id);
        }
    }
}

// Cards of every kind a filter may meet: names with and without "Ann" and a non-ASCII letter,
// notes absent or not, addresses that serve as LIKE patterns or are absent.
class VisibleRecordsTest : public WalkTest
{
protected:
    void fillVaried(const std::map<int, const char *> &addresses = {})
    {
        static const char *kNames[] = {"Ann Lee", "Bob Ray", "Zo\xC3\xAB Ann", "bob ann"};
        static const char *kNotes[] = {"", "my garden", "GARDENS\r\nand more", "kitchen"};
        static const char *kAddresses[] = {"", "*", "B*", "*N*", "x"};
        std::map<int, Card> cards;
        for (int row = 0; row < kCards; ++row) {
            const auto it = addresses.find(row);
            cards[row] = {kNames[row % 4], kNotes[row / 2 % 4],
                          it != addresses.end() ? it->second : kAddresses[row % 5]};
        }
        refill(cards);
    }

    // The IDs of VisibleRecords() under `filter`.
    std::vector<int> visibleIds(const char *filter)
    {
        table.SetFiltered(false);
        table.SetFilter(filter);
        table.SetFiltered(true);
        std::vector<int> ids;
        for (const TqelRecord *record : table.VisibleRecords()) {
            ids.push_back(record->Values[0].Int);
        }
        return ids;
    }

    // The IDs First and Next visit.
    std::vector<int> walkedIds()
    {
        std::vector<int> ids;
        for (table.First(); !table.Eof(); table.Next()) {
            ids.push_back(id());
        }
        return ids;
    }
};

TEST_F(VisibleRecordsTest, ListTheCardsThatFirstAndNextVisit)
{
    fillVaried();
    static const char *kFilters[] = {
        "UPPER( TEXT ) LIKE UPPER( '*garden*' )",    // the search panel, in the notes
        "UPPER( NAME ) LIKE UPPER( '*ann*' )",       // ... and in the names
        "UPPER( NAME ) LIKE UPPER( '*\xC3\xAB*' )",  // a letter that UPPER leaves alone
        "TEXT LIKE '*garden*' AND NAME LIKE 'b*'",
        "TEXT LIKE '*kitchen*' OR ID > 30",
        "NAME LIKE UPPER(MAILING_ADDRESS)",  // a pattern per card, NULL for some
        "UPPER(TEXT) = ''",                  // notes never written read as empty
        "NOT (ID IN (3, 22, 39)) AND YEAR(DATE_CREATED) = 2009",
        "NAME = 'Ann*'",
    };
    for (const char *filter : kFilters) {
        SCOPED_TRACE(filter);
        const std::vector<int> alone = visibleIds(filter);
        EXPECT_FALSE(alone.empty());
        EXPECT_LT(alone.size(), static_cast<std::size_t>(kCards));
        EXPECT_EQ(walkedIds(), alone);
        EXPECT_EQ(table.RecordCount(), static_cast<int>(alone.size()));
    }
}

TEST_F(VisibleRecordsTest, RaiseTheErrorOfTheFirstFailingCard)
{
    // An address "[" or "[]" is an invalid mask; the first card passes, so switching the filter
    // on succeeds and the error comes when the list is made.
    const struct
    {
        const char *what;
        std::map<int, const char *> addresses;
        const char *message;
    } kCases[] = {
        {"in the first half", {{0, "*"}, {7, "["}}, "'[' is an invalid mask at (2)"},
        {"in the second half", {{0, "*"}, {30, "[]"}}, "'[]' is an invalid mask at (2)"},
        {"in both", {{0, "*"}, {7, "["}, {30, "[]"}}, "'[' is an invalid mask at (2)"},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        fillVaried(c.addresses);
        try {
            visibleIds("NAME LIKE UPPER(MAILING_ADDRESS)");
            ADD_FAILURE() << "no error";
        } catch (const EMaskException &e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_FALSE(table.VisibleRecordsKept());
        EXPECT_EQ(table.State(), dsBrowse);
    }
}

}  // namespace
}  // namespace tessary::store::testing
