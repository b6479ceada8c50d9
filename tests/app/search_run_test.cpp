// A search run in steps, its long steps shared with a second thread, ends with what one walk over
// the cards gives: the same cards in row order, narrowing included, and a failing card's error.
#include "commands/search_run.h"

#include "store/errors.h"
#include "store/filter/filter.h"
#include "store/memtable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tessary::commands {
namespace {

class SearchRunTest : public ::testing::Test
{
protected:
    // Enough cards for several steps of two threads' chunks.
    static constexpr int kCards = 20000;

    SearchRunTest()
        : table("qelCards")
    {
        store::DefineCardFields(table);
        table.Open();
        static const char *kNames[] = {"Ann", "Bob", "Joanne", "Hannah", "Zo\xC3\xAB"};
        for (int i = 0; i < kCards; ++i) {
            table.Append();
            table.FieldByName("NAME").SetAsString(kNames[i % 5] + std::to_string(i));
            table.FieldByName("DATE_CREATED").SetAsDateTime(39983.5);
            // Every 7th card has an address, a pattern for the filters that read it.
            if (i % 7 == 0) {
                table.FieldByName("MAILING_ADDRESS").SetAsString("*1*");
            }
            table.Post();
        }
    }

    std::unique_ptr<store::filter::TqelFilterExpression> parse(const std::string &text)
    {
        return store::filter::ParseFilter(text, table, table.FilterOptions());
    }

    std::vector<store::TqelRecord *> atOnce(const std::string &text)
    {
        std::vector<store::TqelRecord *> passing;
        parse(text)->SelectPassing(table.RowOrder(), passing, {});
        return passing;
    }

    // Steps until done; the number of steps taken.
    static int finish(SearchRun &run, std::chrono::nanoseconds budget)
    {
        int steps = 1;
        while (!run.Step(budget)) {
            ++steps;
        }
        return steps;
    }

    store::TqelMemTable table;
};

TEST_F(SearchRunTest, StepsEndWithTheCardsOneWalkFinds)
{
    const struct
    {
        const char *what;
        std::chrono::nanoseconds budget;
    } kBudgets[] = {
        {"one chunk per thread and step", std::chrono::nanoseconds(0)},
        {"every card in one step", std::chrono::hours(1)},
    };

    static const char *kFilters[] = {
        "UPPER( NAME ) LIKE UPPER( '*ann*' )",
        "UPPER( NAME ) LIKE UPPER( '*\xC3\xAB*' )",
        "NAME LIKE UPPER(MAILING_ADDRESS)",  // through the evaluator, a pattern per card
        "UPPER( NAME ) LIKE UPPER( '*none*' )",
    };
    for (const auto &b : kBudgets) {
        for (const char *filter : kFilters) {
            SCOPED_TRACE(std::string(b.what) + ": " + filter);
            SearchRun run(filter, parse(filter), table.RowOrder(), table.ContentVersion());
            const int steps = finish(run, b.budget);
            if (b.budget.count() == 0) {
                EXPECT_GT(steps, 2);
            }
            EXPECT_EQ(run.TakePassing(), atOnce(filter));
        }
    }

    // Narrowed part way: the cards passed so far and those not tested yet are tested again.
    const std::string wide = "UPPER( NAME ) LIKE UPPER( '*an*' )";
    const std::string narrow = "UPPER( NAME ) LIKE UPPER( '*ann*' )";
    SearchRun run(wide, parse(wide), table.RowOrder(), table.ContentVersion());
    for (int i = 0; i < 2; ++i) {
        ASSERT_FALSE(run.Step(std::chrono::nanoseconds(0)));
    }
    run.Narrow(narrow, parse(narrow));
    finish(run, std::chrono::nanoseconds(0));
    EXPECT_EQ(run.TakePassing(), atOnce(narrow));
}

TEST_F(SearchRunTest, AFailingCardFailsTheStepThatTestsIt)
{
    // An invalid pattern on one card late in the table: the steps before it succeed.
    table.Last();
    table.Edit();
    table.FieldByName("MAILING_ADDRESS").SetAsString("[");
    table.Post();
    const std::string filter = "NAME LIKE UPPER(MAILING_ADDRESS)";
    SearchRun run(filter, parse(filter), table.RowOrder(), table.ContentVersion());
    ASSERT_FALSE(run.Step(std::chrono::nanoseconds(0)));
    try {
        finish(run, std::chrono::nanoseconds(0));
        ADD_FAILURE() << "no error";
    } catch (const store::EMaskException &e) {
        EXPECT_EQ(std::string(e.what()), "'[' is an invalid mask at (2)");
    }
}

}  // namespace
}  // namespace tessary::commands
