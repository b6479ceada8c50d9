// Many cards added at once must leave the table exactly as appending and posting each would,
// apart from the events of each card.
#include "store/bulk_append.h"
#include "store/datetime.h"
#include "store/errors.h"

#include "card_table_fixture.h"

#include <functional>
#include <tuple>

namespace tessary::store::testing {
namespace {

// Field values for one new card, fed both to the field-by-field path and to the appender's SetText
// and SetMSecs calls, which the test pairs with NAME, MAILING_ADDRESS, TEXT and DATE_CREATED as
// columns 1 to 4.
struct NewCard
{
    std::string name, address, notes;
    // A date-time as a day count with the time of day as its fraction; the appender path gets it
    // through DateTimeToMSecs.
    double created;
};

using Row = std::tuple<int, std::string, bool, std::string, bool, std::string, double>;

// Snapshots every visible record in walk order, with null flags beside the texts so that a null
// field and an empty one compare unequal. The walk moves the current record, so callers compare
// currency before calling it.
std::vector<Row> Rows(TqelMemTable &table)
{
    std::vector<Row> rows;
    for (table.First(); !table.Eof(); table.Next()) {
        const TField &address = table.FieldByName("MAILING_ADDRESS");
        const TField &notes = table.FieldByName("TEXT");
        rows.emplace_back(table.FieldByName("ID").AsInteger(),
                          table.FieldByName("NAME").AsString(), address.IsNull(),
                          address.AsString(), notes.IsNull(), notes.AsString(),
                          table.FieldByName("DATE_CREATED").AsDateTime());
    }
    return rows;
}

// Covers CR LF inside values, empty strings, a name past the field's size ending in a multi-byte
// character, and an embedded zero byte that survives only because the length 9 is given
// explicitly.
const std::vector<NewCard> kCards = {
    {"Bloggs, Joe", "1 High Street\r\nLeeds", "", 40000.25},
    {"Ann", "", "notes\r\nsecond line", 45000.5},
    {std::string(60, 'x') + "é", "", "", 1.0},  // longer than the field
    {std::string("Zero\0tail", 9), "", "x", 2.0},
};

void Seed(TqelMemTable &table, int count)
{
    // Reset on every seed so IDs start from the usual minimum; the raised-minimum case changes it
    // only afterwards.
    table.SetAutoIncMinValue(1);
    for (int i = 0; i < count; ++i) {
        table.Append();
        table.FieldByName("NAME").SetAsString("Seed " + std::to_string(i));
        table.FieldByName("DATE_CREATED").SetAsDateTime(30000);
        table.Post();
    }
}

TEST(BulkAppend, StoresTheCardsAsAppendAndPostWould)
{
    // Each case prepares both tables identically before either path adds cards, so any difference
    // in the results comes from the append path alone.
    const struct
    {
        const char *what;
        std::function<void(TqelMemTable &)> before;
    } cases[] = {
        {"an empty table", [](TqelMemTable &) {}},
        {"cards there already", [](TqelMemTable &t) { Seed(t, 2); }},
        {"a deleted card's slot free",
         [](TqelMemTable &t) {
             Seed(t, 3);
             t.First();
             t.Next();
             // Deleting the second seed leaves a free slot; the Slots size check later shows
             // whether both paths reuse it alike.
             t.Delete();
         }},
        {"a raised minimum",
         [](TqelMemTable &t) {
             Seed(t, 1);
             t.SetAutoIncMinValue(100);
         }},
        {"a filter in force",
         [](TqelMemTable &t) {
             Seed(t, 2);
             t.SetFilter("NAME = 'Seed 1'");
             // None of the new cards match this filter; the filter is dropped before the row
             // comparison so that hidden records are compared too.
             t.SetFiltered(true);
         }},
        {"an edit pending",
         [](TqelMemTable &t) {
             Seed(t, 1);
             t.Edit();
             // The edit is still open when appending starts; both paths must end it the same way,
             // which the row comparison checks.
             t.FieldByName("NAME").SetAsString("Edited");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TqelMemTable posted("qelCards"), bulk("qelCards");
        for (TqelMemTable *t : {&posted, &bulk}) {
            DefineCardFields(*t);
            t->Open();
            c.before(*t);
        }
        std::vector<int> postedIds, bulkIds;
        for (const NewCard &card : kCards) {
            posted.Append();
            posted.FieldByName("NAME").SetAsString(card.name);
            posted.FieldByName("MAILING_ADDRESS").SetAsString(card.address);
            posted.FieldByName("TEXT").SetAsString(card.notes);
            posted.FieldByName("DATE_CREATED").SetAsDateTime(card.created);
            postedIds.push_back(posted.FieldByName("ID").AsInteger());  // the post may hide it
            posted.Post();
        }
        // Attached only to the bulk table and only after seeding, so it hears just what the
        // appender produces.
        RecordingLink link;
        bulk.AttachLink(&link);
        {
            // Scoped so the appender is destroyed before the check below; its single notification
            // arrives at that point.
            TqelBulkAppend append(bulk);
            link.Log.clear();  // what ending a pending edit told
            append.Reserve(kCards.size());
            for (const NewCard &card : kCards) {
                // Begin returns the ID the new card gets, compared with what the posted path read
                // before each Post.
                bulkIds.push_back(append.Begin());
                append.SetText(1, card.name);
                append.SetText(2, card.address);
                append.SetText(3, card.notes);
                append.SetMSecs(4, DateTimeToMSecs(card.created));
                append.End();
            }
            EXPECT_TRUE(link.Log.empty()) << "no notification before the appender ends";
        }
        // One DataSetChange for all the cards rather than one per card.
        EXPECT_EQ(link.Log, std::vector<std::string>{"DataSetChange"});
        bulk.DetachLink(&link);
        EXPECT_EQ(bulkIds, postedIds);
        EXPECT_EQ(bulk.State(), dsBrowse);
        EXPECT_EQ(bulk.RecordCount(), posted.RecordCount());
        EXPECT_EQ(bulk.FieldByName("ID").AsInteger(), posted.FieldByName("ID").AsInteger())
            << "the same card is current";
        // Internal storage must match as well: slot count and the auto-increment counter.
        EXPECT_EQ(bulk.Common().Slots().size(), posted.Common().Slots().size());
        EXPECT_EQ(bulk.Common().AutoIncCounter, posted.Common().AutoIncCounter);
        bulk.SetFiltered(false);
        posted.SetFiltered(false);
        EXPECT_EQ(Rows(bulk), Rows(posted));
    }
}

// A card whose End throws, here for lacking DATE_CREATED, must vanish without taking the card
// appended before it.
TEST(BulkAppend, ARequiredValueLeftNullStoresNothingOfThatCard)
{
    TqelMemTable table("qelCards");
    DefineCardFields(table);
    table.Open();
    {
        TqelBulkAppend append(table);
        append.Begin();
        append.SetText(1, "Kept");
        append.SetMSecs(4, DateTimeToMSecs(40000));
        append.End();
        append.Begin();
        append.SetText(1, "No date");
        EXPECT_THROW(append.End(), EDatabaseError);
    }
    EXPECT_EQ(Rows(table).size(), 1u);
    EXPECT_EQ(table.FieldByName("NAME").AsString(), "Kept");
}

}  // namespace
}  // namespace tessary::store::testing
