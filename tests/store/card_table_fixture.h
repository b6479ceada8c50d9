// A card table opened with the card schema, with verb helpers and a recording data link.
#pragma once

#include "store/memtable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessary::store::testing {

// Records every notification and event, in order, as short texts.
class RecordingLink : public TDataLink
{
public:
    // Filled in arrival order both by DataEvent and by the handlers recordEvents installs, so
    // notifications and dataset events interleave in one sequence.
    std::vector<std::string> Log;

    void DataEvent(TDataEvent event, std::intptr_t info) override
    {
        // Indexed by the event value, so these names must stay in TDataEvent's order.
        static const char *names[] = {"FieldChange",   "RecordChange", "DataSetChange",
                                      "DataSetScroll", "UpdateRecord", "CheckBrowseMode",
                                      "UpdateState",   "FocusControl"};
        std::string text = names[event];
        if (event == deFieldChange || event == deFocusControl) {
            // For these two kinds info carries the field, whose name is appended after a colon.
            text += ":" + reinterpret_cast<TField *>(info)->FieldName();
        }
        Log.push_back(text);
    }
};

// Opens a card table with the card schema and attaches the recording link before each test; the
// destructor detaches it.
class CardTableTest : public ::testing::Test
{
protected:
    CardTableTest()
        : table("qelCards")
    {
        DefineCardFields(table);
        table.Open();
        table.AttachLink(&link);
    }

    // Detaching in the body matters: link is declared after table, so it is destroyed first, and
    // the table would otherwise stay linked to a destroyed object.
    ~CardTableTest() override { table.DetachLink(&link); }

    // Appends and posts a card; the minimum is set to 1 as the New command does.
    void appendCard(const std::string &name,
                    const std::string &notes = {},
                    const std::string &address = {})
    {
        table.SetAutoIncMinValue(1);
        table.Append();
        table.FieldByName("NAME").SetAsString(name);
        table.FieldByName("DATE_CREATED").SetAsDateTime(39983.5);
        // An empty argument leaves the field unwritten, so this helper cannot store an explicit
        // empty string.
        if (!notes.empty()) {
            table.FieldByName("TEXT").SetAsString(notes);
        }
        if (!address.empty()) {
            table.FieldByName("MAILING_ADDRESS").SetAsString(address);
        }
        table.Post();
    }

    std::string name() const { return table.FieldByName("NAME").AsString(); }

    int id() const { return table.FieldByName("ID").AsInteger(); }

    std::string notes() const { return table.FieldByName("TEXT").AsString(); }

    // Names of the visible cards, walked with First/Next.
    std::vector<std::string> walk()
    {
        // The walk leaves the table positioned past its last visible card.
        std::vector<std::string> names;
        for (table.First(); !table.Eof(); table.Next()) {
            names.push_back(name());
        }
        return names;
    }

    void expectState(TDataSetState state) const { EXPECT_EQ(table.State(), state); }

    void recordEvents()
    {
        // Builds a handler that ignores its dataset and logs a fixed label into the shared Log.
        auto log = [this](const char *what) {
            return [this, what](TDataSet &) {
                link.Log.push_back(what);
            };
        };
        table.BeforeInsert = log("BeforeInsert");
        table.AfterInsert = log("AfterInsert");
        table.BeforeEdit = log("BeforeEdit");
        table.AfterEdit = log("AfterEdit");
        table.BeforePost = log("BeforePost");
        table.AfterPost = log("AfterPost");
        table.BeforeCancel = log("BeforeCancel");
        table.AfterCancel = log("AfterCancel");
        table.BeforeDelete = log("BeforeDelete");
        table.AfterDelete = log("AfterDelete");
        table.BeforeScroll = log("BeforeScroll");
        table.AfterScroll = log("AfterScroll");
        table.OnNewRecord = log("OnNewRecord");
    }

    TqelMemTable table;
    RecordingLink link;
};

}  // namespace tessary::store::testing
