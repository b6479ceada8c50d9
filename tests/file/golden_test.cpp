// The writer against the checked-in golden files, and the reader on the same bytes.
#include "file_test_util.h"

namespace tessary::file {
namespace {

using testing::Golden;
using testing::Hex;

class GoldenTest : public testing::CardFileTest
{
protected:
    // The four cards of four_cards.bin, added as a user would.
    void addFourCards()
    {
        addCard(7, "Sample", "", "Line 1\r\nLine 2");
        addCard(127, std::string(50, 'N'), "", "");
        addCard(128, "", "", "first");
        editNotes(std::string(255, 'm'));
        table.Edit();
        table.FieldByName("DATE_CREATED").SetAsDateTime(1.0);
        table.Post();
        addCard(32768, "Andr\xC3\xA9", std::string(256, 'a'), "");
    }
};

TEST_F(GoldenTest, EmptyTableIsThe240ByteFile)
{
    std::string bytes = save();
    ASSERT_EQ(bytes.size(), 240u);
    EXPECT_EQ(Hex(bytes), Hex(Golden("empty_table.bin")));
}

TEST_F(GoldenTest, SampleCardIsItsRecordEntry)
{
    addCard(7, "Sample", "", "Line 1\r\nLine 2");
    std::string bytes = save();
    std::string empty = Golden("empty_table.bin");
    // Everything up to the record list is the empty table's; then one record entry.
    ASSERT_EQ(bytes.substr(0, 239), empty.substr(0, 239));
    EXPECT_EQ(Hex(bytes.substr(239, bytes.size() - 240)), Hex(Golden("sample_record.bin")));
    EXPECT_EQ(bytes.back(), '\0');
}

TEST_F(GoldenTest, FourCardsCoverTheValueEncodings)
{
    addFourCards();
    EXPECT_EQ(Hex(save()), Hex(Golden("four_cards.bin")));
}

TEST_F(GoldenTest, GoldenFilesLoadBackAndSaveIdentically)
{
    for (const char *name : {"empty_table.bin", "four_cards.bin"}) {
        SCOPED_TRACE(name);
        std::string golden = Golden(name);
        load(golden);
        EXPECT_EQ(Hex(save()), Hex(golden));
    }
}

TEST_F(GoldenTest, LoadedCardsKeepOrderValuesAndStatus)
{
    // The handlers that mark unsaved changes must not hear of a load.
    int changes = 0;
    table.AfterInsert = table.AfterEdit = [&](store::TDataSet &) {
        ++changes;
    };
    load(Golden("four_cards.bin"));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(format.StreamVersion(), 251);
    EXPECT_EQ(table.RecordCount(), 4);
    // The first card in file order is current.
    EXPECT_EQ(id(), 7);
    EXPECT_EQ(text("NAME"), "Sample");
    EXPECT_TRUE(table.FieldByName("MAILING_ADDRESS").IsNull());
    EXPECT_EQ(text("TEXT"), "Line 1\r\nLine 2");
    EXPECT_EQ(table.FieldByName("DATE_CREATED").AsDateTime(), 39983.5);
    EXPECT_EQ(status(), 0);
    table.Next();
    table.Next();
    EXPECT_EQ(id(), 128);
    EXPECT_FALSE(table.FieldByName("NAME").IsNull());
    EXPECT_EQ(text("NAME"), "");
    EXPECT_EQ(status(), 1);
    table.Next();
    EXPECT_EQ(text("NAME"), "Andr\xC3\xA9");
    EXPECT_EQ(text("MAILING_ADDRESS"), std::string(256, 'a'));
    EXPECT_TRUE(table.FieldByName("TEXT").IsNull());
    // A load is not an edit.
    EXPECT_EQ(table.State(), store::dsBrowse);
    EXPECT_FALSE(table.Modified());
}

}  // namespace
}  // namespace tessary::file
