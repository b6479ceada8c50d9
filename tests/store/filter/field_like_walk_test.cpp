// A filter that is one text field LIKE a constant pattern (what the search panel builds) is tested
// straight on the stored values when a walk lists the passing records; each record must get the
// answer the evaluator gives it through the table's field objects.
#include "store/filter/filter.h"
#include "store/memtable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessary::store::filter {
namespace {

TEST(FieldLikeWalkTest, EveryRecordGetsTheEvaluatorsAnswer)
{
    TqelMemTable table("walk");
    // NAME may be null here, unlike the card table's.
    table.FieldDefs = {
        {"ID", ftAutoInc, 0, true, false},
        {"NAME", ftString, 50, false, false},
        {"TEXT", ftMemo, 0, false, false},
    };
    table.Open();

    const struct
    {
        const char *name;  // nullptr: null
        const char *notes;
    } kCards[] = {
        {"Ann Lee", "my garden"},
        {nullptr, nullptr},
        {"JOANNE", "GARDENS\r\nand more"},
        {"Zo\xC3\xAB Ann", "caf\xC3\xA9 cr\xC3\xA8me"},  // ë; é, è
        {"\xC3\x89MILE", "\xE2\x82\xAC 5, \xC5\xA0"},    // É; €, Š
        {"\305\240anna", "na\xC3\xAFve"},                // Š; ï
        {"\303ann", "\xE9t\xE9 \xC3\xA9"},               // lone bytes beside é
        {"a*b?[c]", "50% off_"},
        {"bob", nullptr},
    };

    for (const auto &card : kCards) {
        table.Append();
        if (card.name) {
            table.FieldByName("NAME").SetAsString(card.name);
        }
        if (card.notes) {
            table.FieldByName("TEXT").SetAsString(card.notes);
        }
        table.Post();
    }

    static const char *kFilters[] = {
        "UPPER( NAME ) LIKE UPPER( '*ann*' )",
        "UPPER( TEXT ) LIKE UPPER( '*garden*' )",
        "LOWER(NAME) LIKE '*ANN*'",
        "NAME LIKE 'ann*'",
        "NAME LIKE '*'",  // a null name fails
        "TEXT LIKE ''",   // a null memo reads as empty
        "TEXT LIKE '*'",
        "NAME LIKE '*\xC3\xAB*'",
        "TEXT LIKE '*\xC3\xA9*'",
        "TEXT LIKE '*\xE9*'",  // a lone byte finds only itself
        "NAME LIKE '\xC3*'",
        "NAME LIKE '[\xE2\x82\xAC-\xC3\xBF]*'",  // a set ordered by Windows-1252: € to ÿ
        "NAME LIKE '?ANN*'",
        "NAME LIKE '*A?N*'",
        "NAME LIKE 'A[*]B*'",
        "NAME LIKE UPPER('ann*')",  // a pattern worked out once
        "NAME LIKE UPPER(TEXT)",    // a pattern per record
    };
    for (const char *text : kFilters) {
        SCOPED_TRACE(text);
        const auto expression = ParseFilter(text, table, table.FilterOptions());
        ASSERT_TRUE(expression->EvaluatesOnRecords());
        std::vector<TqelRecord *> expected;
        for (table.First(); !table.Eof(); table.Next()) {
            if (expression->Evaluate(table)) {
                expected.push_back(table.CurrentRecord());
            }
        }
        std::vector<TqelRecord *> passing;
        expression->SelectPassing(table.RowOrder(), passing, {});
        EXPECT_EQ(passing, expected);
    }
}

}  // namespace
}  // namespace tessary::store::filter
