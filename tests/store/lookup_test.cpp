// Locate by a card's number or name goes through the table's lookup index, which follows posts and
// deletes; a key of two fields still walks the row order. Both must land on the same card after
// every kind of change, with names that are equal only by the locale's rules.
#include "card_table_fixture.h"

#include "store/memtable.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tessary::store::testing {
namespace {

// Names that collate equal in pairs in ways bytes do not show, and some that must stay apart.
const std::vector<std::string> kNames = {
    "Ann",
    "ann",              // case counts
    "Ann\xE2\x80\x8B",  // a zero-width space, which the collation ignores
    "K",
    "\xE2\x84\xAA",  // KELVIN SIGN, canonically "K"
    "Zo\xC3\xAB",    // composed
    "Zoe\xCC\x88",   // decomposed
    "Bob Ray",
    "Nobody here",  // never given to a card, only looked up
};

class LookupTest : public CardTableTest
{
protected:
    // The slot of the card a locate lands on, -1 when it finds none.
    int landing(const char *field, const TVariant &key)
    {
        table.Last();
        return table.Locate(field, key, 0) ? table.GetBookmark().Slot : -1;
    }

    // Locate through the index and by the walk (the same field twice makes a key of two fields).
    void expectSameAsWalk(const std::string &where)
    {
        SCOPED_TRACE(where);
        for (const std::string &name : kNames) {
            EXPECT_EQ(landing("NAME", name), landing("NAME;NAME", TVariant::Array({name, name})))
                << "name " << name;
        }
        for (int id = 0; id <= m_lastId + 1; ++id) {
            EXPECT_EQ(landing("ID", id), landing("ID;ID", TVariant::Array({id, id})))
                << "number " << id;
        }
    }

    int m_lastId = 0;
};

TEST_F(LookupTest, IndexedLocateLandsWhereTheWalkLands)
{
    std::mt19937 random(19);
    auto pick = [&](int count) {
        return static_cast<int>(random() % static_cast<unsigned>(count));
    };
    for (int i = 0; i < 24; ++i) {
        appendCard(kNames[static_cast<std::size_t>(pick(8))], i % 3 ? "keep" : "drop");
    }
    m_lastId = 24;
    expectSameAsWalk("loaded");

    for (int step = 0; step < 200; ++step) {
        const int op = pick(7);
        std::string what = "step " + std::to_string(step) + ": ";
        if (table.RecordCount() > 0) {
            table.SetRecNo(1 + pick(table.RecordCount()));
        }
        switch (op) {
            case 0:  // a new card at the end, numbered in order
                what += "append";
                appendCard(kNames[static_cast<std::size_t>(pick(8))], pick(2) ? "keep" : "drop");
                ++m_lastId;
                break;
            case 1:  // a new card in the middle, numbered out of order
                what += "insert";
                table.Insert();
                table.FieldByName("NAME").SetAsString(kNames[static_cast<std::size_t>(pick(8))]);
                table.FieldByName("DATE_CREATED").SetAsDateTime(39983.5);
                table.Post();
                ++m_lastId;
                break;
            case 2:
                what += "rename";
                if (table.RecordCount() > 0) {
                    table.Edit();
                    table.FieldByName("NAME").SetAsString(
                        kNames[static_cast<std::size_t>(pick(8))]);
                    table.Post();
                }
                break;
            case 3:  // a number written by hand, maybe another card's
                what += "renumber";
                if (table.RecordCount() > 0) {
                    table.Edit();
                    table.FieldByName("ID").SetAsInteger(1 + pick(m_lastId));
                    table.Post();
                }
                break;
            case 4:
                what += "delete";
                if (table.RecordCount() > 0) {
                    table.Delete();
                }
                break;
            case 5:  // an edit given up changes nothing
                what += "cancelled edit";
                if (table.RecordCount() > 0) {
                    table.Edit();
                    table.FieldByName("NAME").SetAsString("Cancelled");
                    table.Cancel();
                }
                break;
            default:
                what += "filter switched";
                table.SetFilter("TEXT LIKE '*keep*'");
                table.SetFiltered(!table.Filtered());
                break;
        }
        expectSameAsWalk(what);
        if (HasFailure()) {
            return;
        }
    }
}

TEST_F(LookupTest, ReloadedAndClearedTablesAreLookedUpAfresh)
{
    appendCard("Ann");
    appendCard("Bob Ray");
    ASSERT_TRUE(table.Locate("NAME", "Bob Ray", 0));  // the index is built here
    table.Close();
    table.Open();
    EXPECT_FALSE(table.Locate("NAME", "Bob Ray", 0));
    EXPECT_FALSE(table.Locate("ID", 2, 0));
    appendCard("Bob Ray");
    EXPECT_TRUE(table.Locate("NAME", "Bob Ray", 0));
    EXPECT_TRUE(table.Locate("ID", 1, 0));
    EXPECT_EQ(name(), "Bob Ray");
}

}  // namespace
}  // namespace tessary::store::testing
