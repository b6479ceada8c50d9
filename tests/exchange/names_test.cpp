// The card rules for imported names, and the importer that applies them to a card table.
#include "exchange/card_names.h"
#include "exchange_test_util.h"

namespace tessary::exchange::testing {
namespace {

// Checks CardNamer, which fits a wanted name into the 50-character name field and keeps it apart
// from names already taken, then ImportCards and ExportCards, which move cards between a text and
// a TqelMemTable. reserve marks existing names as taken, and assign returns the name a new card
// gets, setting its flag when the text had to be cut. Each assigned name is itself taken for later
// calls, as the repeated Smith cases show. The importer tests define the card fields and open the
// table before appending, and they read results back by locating the card's ID.
TEST(CardNames, FollowTheCardRules)
{
    const std::string fifty(50, 'x');
    const std::string accented = "\u00e9";   // precomposed
    // The same text as accented but different bytes, so names are compared after canonical
    // normalisation, not byte by byte.
    const std::string composed = "e\u0301";  // e and a combining acute: the same text

    // A taken 50-character name needs " (2)", four characters, so it keeps 46 characters and the
    // suffix, still 50, and shortened stays false. In the byte case, 49 letters plus two é are 51
    // characters, so one é is dropped: 50 characters but 51 bytes.
    const struct
    {
        const char *rule;
        std::vector<std::string> existing;
        std::vector<std::string> wanted;
        std::vector<std::string> given;
        std::vector<bool> shortened;
    } kCases[] = {
        {"blanks and control characters around dropped",
         {},
         {"  \tSmith \r\n"},
         {"Smith"},
         {false}},
        {"line breaks inside become blanks", {}, {"Ann\r\nLee"}, {"Ann  Lee"}, {false}},
        {"a name that exists gets (2)", {"Smith"}, {"Smith"}, {"Smith (2)"}, {false}},
        {"repeats within the import count on",
         {"Smith", "Smith (2)"},
         {"Smith", "Smith"},
         {"Smith (3)", "Smith (4)"},
         {false, false}},
        {"letter case tells names apart", {"Smith"}, {"smith"}, {"smith"}, {false}},
        {"canonically equivalent texts are alike",
         {"Ren" + accented},
         {"Ren" + composed},
         {"Ren" + composed + " (2)"},
         {false}},
        {"a long name keeps its first 50 characters", {}, {fifty + "yz"}, {fifty}, {true}},
        {"the field counts characters, not bytes",
         {},
         {std::string(49, 'a') + "\u00e9\u00e9"},
         {std::string(49, 'a') + "\u00e9"},
         {true}},
        {"a number stays within the field",
         {fifty},
         {fifty},
         {std::string(46, 'x') + " (2)"},
         {false}},
        {"a shortened name that meets another is numbered",
         {},
         {fifty + "1", fifty + "2"},
         {fifty, std::string(46, 'x') + " (2)"},
         {true, true}},
        {"no name at all", {}, {"  "}, {kNoName}, {false}},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.rule);
        // A new namer for each case, so names from one case cannot clash with another's.
        CardNamer names;
        for (const std::string &name : c.existing) {
            names.reserve(name);
        }
        for (std::size_t i = 0; i < c.wanted.size(); ++i) {
            // Reset before every call so a true left by an earlier call cannot pass for this one.
            bool shortened = false;
            EXPECT_EQ(names.assign(c.wanted[i], shortened), c.given[i]);
            EXPECT_EQ(shortened, c.shortened[i]);
        }
    }
}

// Thousands of names: the set that tells them apart grows many times on the way.
TEST(CardNames, StayApartAsTheSetGrows)
{
    CardNamer names;
    for (int i = 0; i < 3000; ++i) {
        names.reserve("Card " + std::to_string(i));
    }
    // An empty name is reserved among the others, and assignments below must come out as if it
    // were absent.
    names.reserve("");
    bool shortened = false;
    for (int i = 1; i <= 300; ++i) {
        // The first Smith is free and each later one takes the next number, so call 300 gives
        // "Smith (300)".
        EXPECT_EQ(names.assign("Smith", shortened),
                  i == 1 ? std::string("Smith") : "Smith (" + std::to_string(i) + ")");
    }
    for (int i : {0, 1234, 2999}) {
        const std::string name = "Card " + std::to_string(i);
        // Names from the start, middle and end of the 3000 reserved are all still found after the
        // set has grown.
        EXPECT_EQ(names.assign(name, shortened), name + " (2)");
    }
    // The loop reserved Card 0 to Card 2999 only, so this name comes back unchanged.
    EXPECT_EQ(names.assign("Card 3000", shortened), "Card 3000");
}

class ImporterTest : public ::testing::Test
{
protected:
    // The fields are defined before Open, so Append in the tests has the card columns to fill.
    ImporterTest()
        : table("qelCards")
    {
        store::DefineCardFields(table);
        table.Open();
    }

    void appendCard(const std::string &name)
    {
        // Set before each append so IDs start at 1: the cards added here are 1 and 2, and imported
        // cards follow from 3.
        table.SetAutoIncMinValue(1);
        table.Append();
        table.FieldByName("NAME").SetAsString(name);
        table.FieldByName("DATE_CREATED").SetAsDateTime(40000);
        table.Post();
    }

    std::string valueOf(std::int32_t id, const char *field)
    {
        // Locate moves the current record to that ID, and the field is read there; later field
        // reads in a test still see that record.
        EXPECT_TRUE(table.Locate("ID", id, 0));
        return table.FieldByName(field).AsString();
    }

    store::TqelMemTable table;
};

TEST_F(ImporterTest, AddsCardsUnderTheNameRulesAndListsTheirNumbers)
{
    appendCard("Smith");
    appendCard("Jones");
    // 48 letters plus " tail" make 53 characters, so the name is cut to 50: the letters and " t".
    const std::string longName = std::string(48, 'L') + " tail";
    const ImportSummary summary =
        ImportCards(table, Format::Csv,
                    "Name,Notes\nSmith,first\nSmith,second\n" + longName + ",n\nNew,\n", kNow);
    EXPECT_TRUE(summary.problems.empty());
    ASSERT_EQ(summary.added, (std::vector<std::int32_t>{3, 4, 5, 6}));
    ASSERT_EQ(summary.namesChanged.size(), 3u);
    EXPECT_EQ(summary.namesChanged[0].from, "Smith");
    EXPECT_EQ(summary.namesChanged[0].to, "Smith (2)");
    EXPECT_EQ(summary.namesChanged[1].to, "Smith (3)");
    EXPECT_EQ(summary.namesChanged[2].from, longName);
    EXPECT_EQ(summary.namesChanged[2].to, std::string(48, 'L') + " t");
    EXPECT_EQ(valueOf(3, "TEXT"), "first");
    EXPECT_EQ(valueOf(5, "TEXT"), longName + "\r\nn");  // the whole name opens the notes
    EXPECT_EQ(valueOf(6, "NAME"), "New");
    // valueOf(6) left the current record on the New card, so these two lines check it.
    EXPECT_TRUE(table.FieldByName("TEXT").IsNull());  // empty stays empty, as New leaves it
    // The CSV has no Created column, so the card is stamped with the import time passed in.
    EXPECT_EQ(table.FieldByName("DATE_CREATED").AsDateTime(), kNow);
    EXPECT_EQ(table.RecordCount(), 6);
}

TEST_F(ImporterTest, ExportTakesTheCardsInViewOnly)
{
    appendCard("Anna");
    appendCard("Bert");
    appendCard("Anton");
    table.SetFilter("NAME <> 'Bert'");
    table.SetFiltered(true);
    // Bert is left out by the filter. The stored date 40000 is written as 2009-07-06T00:00:00, and
    // empty address and notes come out as nothing between the commas.
    EXPECT_EQ(ExportCards(table, Format::Csv),
              "Name,Mailing Address,Notes,Created\r\nAnna,,,2009-07-06T00:00:00\r\n"
              "Anton,,,2009-07-06T00:00:00\r\n");
}

TEST(FileNames, TheExtensionNamesTheFormat)
{
    // Extensions match in any letter case.
    EXPECT_EQ(FormatOfFileName("/a/b.VCF"), Format::VCard);
    EXPECT_EQ(FormatOfFileName("b.vcard"), Format::VCard);
    EXPECT_EQ(FormatOfFileName("b.csv"), Format::Csv);
    // Only the extension of the last path part counts, so a directory ending in .csv gives no
    // format.
    EXPECT_EQ(FormatOfFileName("/a.csv/b"), std::nullopt);
    EXPECT_EQ(FormatOfFileName("b.data"), std::nullopt);
}

}  // namespace
}  // namespace tessary::exchange::testing
