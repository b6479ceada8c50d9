// One value, three ways to it: written through a field, read back from a saved and loaded file,
// and read by the filter (the evaluator and the visible-card list, which reads values directly).
// All three must see the same text.
#include "file/search_text.h"
#include "file/stream.h"
#include "file/stream_format.h"
#include "file/table_io.h"
#include "store/memtable.h"

#include <gtest/gtest.h>

#include <string>

namespace tessary::file {
namespace {

using namespace store;

// True when `filter` lets exactly one card through, by the evaluator and by the visible list.
void ExpectOnePasses(TqelMemTable &table, const std::string &filter)
{
    SCOPED_TRACE(filter);
    table.SetFiltered(false);
    table.SetFilter(filter);
    table.SetFiltered(true);
    int walked = 0;
    for (table.First(); !table.Eof(); table.Next()) {
        ++walked;
    }
    EXPECT_EQ(walked, 1);
    EXPECT_EQ(table.VisibleRecords().size(), 1u);
    table.SetFiltered(false);
}

TEST(ValuePaths, AFieldAFileAndTheFilterSeeTheSameText)
{
    const std::string fifty(50, 'x');

    const struct
    {
        const char *what;
        std::string typed;
        std::string name;  // what the 50-character NAME holds
    } kCases[] = {
        {"plain ASCII", "Ann Lee", "Ann Lee"},
        {"accents", "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m", "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m"},
        {"beyond the basic plane", "Card \xF0\x9F\x93\x87", "Card \xF0\x9F\x93\x87"},
        {"a quote", "O'Brien's", "O'Brien's"},
        {"a Windows-1252 letter", "\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},
        {"fifty-one characters", fifty + "y", fifty},
        {"a four-byte fiftieth character", std::string(49, 'x') + "\xF0\x9F\x93\x87z",
         std::string(49, 'x') + "\xF0\x9F\x93\x87"},
        {"a line break in the notes", "first\r\nsecond", "first\r\nsecond"},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        TqelMemTable table("qelCards");
        DefineCardFields(table);
        table.Open();
        table.Append();
        table.FieldByName("NAME").SetAsString(c.typed);
        table.FieldByName("TEXT").SetAsString(c.typed);
        table.FieldByName("DATE_CREATED").SetAsFloat(45000.5);
        table.Post();
        EXPECT_EQ(table.FieldByName("NAME").AsString(), c.name);
        EXPECT_EQ(table.FieldByName("TEXT").AsString(), c.typed);

        TqelBinaryStreamFormat format;
        TMemoryStream stream;
        WriteTableStream(table, &stream, &format);
        stream.SetPosition(0);
        TqelMemTable loaded("qelCards");
        DefineCardFields(loaded);
        ReadTableStream(loaded, &stream, &format);
        ASSERT_EQ(loaded.RecordCount(), 1);
        EXPECT_EQ(loaded.FieldByName("NAME").AsString(), c.name);
        EXPECT_EQ(loaded.FieldByName("TEXT").AsString(), c.typed);

        for (TqelMemTable *t : {&table, &loaded}) {
            ExpectOnePasses(*t, "NAME = " + FilterConstant(c.name));
            ExpectOnePasses(*t, "TEXT LIKE " + FilterConstant(c.typed));
            ExpectOnePasses(*t, "UPPER(NAME) = UPPER(" + FilterConstant(c.name) + ")");
        }
    }
}

}  // namespace
}  // namespace tessary::file
