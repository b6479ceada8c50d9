/*
 * Tests the in-memory card table named qelCards: opening and field definitions, field values, card
 * numbering, the edit lifecycle, notification order, navigation, bookmarks, Locate and filtering.
 * Most tests use the CardTableTest fixture, which supplies an open table with the card fields, a
 * link whose Log records notifications, and helpers such as appendCard, name, id, notes, walk and
 * expectState. Failures are checked through expectError, which compares the exact exception text.
 * The last test runs thousands of random calls to show that the table stays consistent whatever
 * order the calls come in.
 */
#include "store/memtable.h"

#include "card_table_fixture.h"
#include "file/table_services.h"

#include "store/blobstream.h"
#include "store/datetime.h"
#include "store/errors.h"
#include "store/record_sink.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace tessary::store::testing {
namespace {

// Runs the action and expects it to throw E with exactly this text. If nothing is thrown, the test
// fails with the expected message. Exceptions of any other type are not caught here, so they
// escape and fail the test as well.
template <typename E, typename F>
void expectError(F &&action, const std::string &message)
{
    try {
        action();
        ADD_FAILURE() << "expected: " << message;
    } catch (const E &e) {
        EXPECT_EQ(e.what(), message);
    }
}

// ---- Opening, schema and field values ----------------------------------------------------------

TEST(CardTableOpen, RefusesMissingTooManyAndUnsupportedFieldDefinitions)
{
    // A table with no FieldDefs at all must refuse to open, and it stays inactive after the
    // failure.
    TqelMemTable table("qelCards");
    expectError<EMemTableError>(
        [&] {
            table.Open();
        },
        "There must be at least one field");
    EXPECT_FALSE(table.Active());

    // The second definition uses a type the table rejects. The failure must leave no half-built
    // Fields behind.
    table.FieldDefs = {{"ID", ftAutoInc, 0, true, false}, {"AGE", ftInteger, 0, false, false}};
    expectError<EMemTableError>(
        [&] {
            table.Open();
        },
        "Fielddef AGE (AGE) Datatype 3 not supported.");
    EXPECT_FALSE(table.Active());
    EXPECT_TRUE(table.Fields().empty());

    // 257 definitions are enough to go over the table's field limit, so Open has to fail.
    table.FieldDefs.assign(257, TFieldDef{"F", ftString, 10, false, false});
    expectError<EMemTableError>(
        [&] {
            table.Open();
        },
        "Too many fielddefs. Please raise QEL_MAX_FIELDS value.");
}

TEST_F(CardTableTest, ReplacedDefinitionNeedsFieldNames)
{
    // Builds a field description that has only a name, a type and a size. The other members keep
    // their defaults.
    auto field = [](const char *name, TFieldType type, int size) {
        TFieldDescription d;
        d.Name = name;
        d.DataType = type;
        d.Size = size;
        return d;
    };
    expectError<EDatabaseError>(
        [&] {
            // A description with an empty name is rejected before any part of the definition takes
            // effect.
            file::TqelTableServices(table).ReplaceTableDefinition({field("", ftString, 10)});
        },
        "Field name missing");
    // A valid replacement leaves the table open with just the new fields. Here NAME, at index 1,
    // keeps its size of 20.
    file::TqelTableServices(table).ReplaceTableDefinition({field("ID", ftAutoInc, 0), field("NAME", ftString, 20)});
    EXPECT_TRUE(table.Active());
    EXPECT_EQ(table.Fields().size(), 2u);
    EXPECT_EQ(table.Field(1).Size(), 20);
}

TEST_F(CardTableTest, FieldsAreFoundWithoutRegardToCase)
{
    // A lower-case lookup returns the same field object as its index, so field names are matched
    // without regard to case.
    EXPECT_EQ(&table.FieldByName("mailing_address"), &table.Field(2));
    expectError<EDatabaseError>(
        [&] {
            table.FieldByName("PHONE");
        },
        "qelCards: Field 'PHONE' not found");
    // Display widths depend on each field of the fixture's definition: 18, 50 and 10 for indexes
    // 4, 1 and 0.
    EXPECT_EQ(table.Field(4).EffectiveDisplayWidth(), 18);
    EXPECT_EQ(table.Field(1).EffectiveDisplayWidth(), 50);
    EXPECT_EQ(table.Field(0).EffectiveDisplayWidth(), 10);
}

TEST(CardTableOpen, OperationsOnAClosedTableFail)
{
    TqelMemTable table("qelCards");
    DefineCardFields(table);
    // Every action below except Post expects this text.
    const std::string closed = "qelCards: Cannot perform this operation on a closed dataset";

    // Each case names the operation for SCOPED_TRACE, holds the action, and gives the error text
    // expected on a closed table.
    const struct
    {
        const char *what;
        std::function<void()> action;
        std::string message;
    } kCases[] = {
        {"First",
         [&] {
             table.First();
         },
         closed},
        {"Next",
         [&] {
             table.Next();
         },
         closed},
        {"Last",
         [&] {
             table.Last();
         },
         closed},
        {"Append",
         [&] {
             table.Append();
         },
         closed},
        {"Edit",
         [&] {
             table.Edit();
         },
         closed},
        {"Delete",
         [&] {
             table.Delete();
         },
         closed},
        {"RecordCount",
         [&] {
             table.RecordCount();
         },
         closed},
        {"Locate",
         [&] {
             table.Locate("NAME", "x", 0);
         },
         closed},
        {"Post",
         [&] {
             // Post reports the edit-mode error rather than the closed-dataset error.
             table.Post();
         },
         "qelCards: Dataset not in edit or insert mode"},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        expectError<EDatabaseError>(c.action, c.message);
        // A failed call must not change the state, so the table stays inactive after each case.
        EXPECT_EQ(table.State(), dsInactive);
    }
}

TEST_F(CardTableTest, NameKeepsFiftyCharactersWhateverTheirBytes)
{
    std::string sixty;
    // Builds 60 characters in 90 bytes, a single byte for each "a" and two for each "é", so that a
    // cut made by bytes would differ from a cut made by characters.
    for (int i = 0; i < 60; ++i)
        sixty += (i % 2 ? "é" : "a");
    appendCard(sixty);
    EXPECT_EQ(name().size(), 75u);  // 25 x "a" + 25 x two-byte "é"
    EXPECT_EQ(name(), sixty.substr(0, 75));

    table.Edit();
    table.FieldByName("NAME").SetAsString(std::string("ab\0cd", 5));
    EXPECT_EQ(name(), "ab");  // a zero character ends the value
    table.FieldByName("NAME").SetAsString("");
    // An empty string keeps NAME non-null. Only Clear makes it null, which is unlike the memo in
    // the next test.
    EXPECT_FALSE(table.FieldByName("NAME").IsNull());
    table.FieldByName("NAME").Clear();
    EXPECT_TRUE(table.FieldByName("NAME").IsNull());
    table.Cancel();
}

TEST_F(CardTableTest, EmptyMemoIsNullAndLongMemoIsKeptWhole)
{
    // 100000 bytes, large enough to show that a memo is not cut to any field size.
    const std::string big(100000, 'x');
    appendCard("A", big);
    EXPECT_EQ(notes(), big);
    table.Edit();
    table.FieldByName("TEXT").SetAsString("");
    // For the memo, assigning an empty string makes it null at once, while the edit is still
    // pending.
    EXPECT_TRUE(table.FieldByName("TEXT").IsNull());
    EXPECT_EQ(notes(), "");
    table.Post();
    EXPECT_TRUE(table.FieldByName("TEXT").IsNull());
    // The fixture's card leaves MAILING_ADDRESS unset, so it is null.
    EXPECT_TRUE(table.FieldByName("MAILING_ADDRESS").IsNull());
}

TEST(DateTimeEncoding, RoundsToTheMillisecondBothWays)
{
    // 17 May 2009 14:30:15.250
    const double may17 = 39950.0 + (14 * 3600000.0 + 30 * 60000.0 + 15250.0) / 86400000.0;

    const struct
    {
        double days;
        double msecs;
        double readBack;
    } kCases[] = {
        {may17, 63378253815250.0, may17},
        {may17 + 0.4 / 86400000.0, 63378253815250.0, may17},  // a fraction of a millisecond
        {0.0, 693594.0 * 86400000.0, 0.0},
        {-1.25, 693593.0 * 86400000.0 + 21600000.0, -1.25},  // time counted forward from the day
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.days);
        EXPECT_EQ(DateTimeToMSecs(c.days), c.msecs);
        EXPECT_NEAR(MSecsToDateTime(c.msecs), c.readBack, 1e-9);
    }
    expectError<EConvertError>(
        [] {
            // A timestamp whose first part is 0 is rejected. The message prints the two parts
            // joined by a dot.
            TimeStampToDateTime({0, 5});
        },
        "'0.5' is not a valid timestamp");
    expectError<EConvertError>(
        [] {
            // 1000 ms is 0 days plus 1000 ms, so the split value is shown as '0.1000' and rejected
            // the same way.
            MSecsToDateTime(1000.0);
        },
        "'0.1000' is not a valid timestamp");
}

TEST_F(CardTableTest, DateCreatedReadsBackToTheMillisecond)
{
    const double may17 = 39950.0 + (14 * 3600000.0 + 30 * 60000.0 + 15250.0) / 86400000.0;
    table.Append();
    table.FieldByName("NAME").SetAsString("A");
    table.FieldByName("DATE_CREATED").SetAsDateTime(may17);
    table.Post();
    // The string form shows the date, the time and milliseconds, so nothing is lost on the round
    // trip.
    EXPECT_EQ(table.FieldByName("DATE_CREATED").AsString(), "2009-05-17 14:30:15.250");
    EXPECT_DOUBLE_EQ(table.FieldByName("DATE_CREATED").AsDateTime(), may17);
}

TEST_F(CardTableTest, LocaleIdAndItsPartsAgree)
{
    // 1024 is 0x400. The low 10 bits give language 0, the next 6 bits give sublanguage 1, and bits
    // 16 to 19 give sort 0.
    EXPECT_EQ(table.LocaleID(), 1024u);
    EXPECT_EQ(table.LanguageID(), 0);
    EXPECT_EQ(table.SubLanguageID(), 1);
    EXPECT_EQ(table.SortID(), 0);
    // For 0x00050409, the low bits 0x009 give language 9, the bits above give sublanguage 1, and
    // the 0x5 in bits 16 to 19 gives sort 5.
    table.SetLocaleID(0x00050409);
    EXPECT_EQ(table.LanguageID(), 9);
    EXPECT_EQ(table.SubLanguageID(), 1);
    EXPECT_EQ(table.SortID(), 5);
    table.SetSortID(0);
    table.SetLanguageID(7);
    // Clearing the sort and setting language 7 leaves sublanguage 1, so 0x400 + 7.
    EXPECT_EQ(table.LocaleID(), 1024u + 7);
}

// ---- Card numbering ---------------------------------------------------------------------------

TEST_F(CardTableTest, CardNumbersFollowTheCounterRules)
{
    appendCard("A");
    appendCard("B");
    EXPECT_EQ(id(), 2);
    table.Delete();  // card 2
    appendCard("C");
    EXPECT_EQ(id(), 3) << "numbers of deleted cards are not issued again";

    table.Append();
    // Append shows the next number as soon as the card enters insert mode.
    EXPECT_EQ(id(), 4);
    table.Cancel();
    table.Append();
    EXPECT_EQ(id(), 4) << "a cancelled card does not advance the counter";
    table.Cancel();

    table.Close();
    // Close discards the cards. Reopening starts with an empty table and a counter back at 1.
    table.Open();
    EXPECT_EQ(table.RecordCount(), 0);
    appendCard("D");
    EXPECT_EQ(id(), 1);
}

TEST_F(CardTableTest, MinimumRaisesTheCounterButNeverLowersIt)
{
    // The minimum takes effect on the next Append, and that card shows 10.
    table.SetAutoIncMinValue(10);
    table.Append();
    EXPECT_EQ(id(), 10);
    table.Cancel();
    appendCard("A");  // sets the minimum back to 1
    EXPECT_EQ(id(), 10);
    appendCard("B");
    EXPECT_EQ(id(), 11);
}

TEST_F(CardTableTest, UniqueNumberLimitStopsPostingIntoNewSlots)
{
    appendCard("A");
    // Moves the unique-number counter next to its limit without posting thousands of cards.
    table.Common().SetNextUniqueNumberForTest(kMaxUniqueNumber - 1);
    appendCard("B");  // takes the last number below the limit
    table.Append();
    table.FieldByName("NAME").SetAsString("C");
    table.FieldByName("DATE_CREATED").SetAsDateTime(1.0);
    // The third new card would need the number at the limit, so Post fails with the fatal error
    // and does not post.
    expectError<EMemTableFatalError>(
        [&] {
            table.Post();
        },
        "Bookmark counter is out of range. Please close and reopen table.");
    // The failed post keeps the insert and the typed values, so the caller can still cancel.
    expectState(dsInsert);
    EXPECT_EQ(name(), "C");
    table.Cancel();
    EXPECT_EQ(table.RecordCount(), 2);

    table.First();
    table.Delete();  // frees a slot: a freed slot can still be used
    appendCard("D");
    // The limit only stops new slots. D reuses the slot that A freed, so it posts.
    EXPECT_EQ(walk(), (std::vector<std::string>{"B", "D"}));
}

TEST_F(CardTableTest, SlotsAreReusedLastFreedFirst)
{
    appendCard("A");
    appendCard("B");
    appendCard("C");
    table.First();
    // After A is deleted, B becomes current, so the second Delete frees slot 1.
    table.Delete();  // slot 0
    table.Delete();  // slot 1
    appendCard("D");
    // D takes slot 1, the slot freed last, and no new slot is added.
    EXPECT_EQ(table.CurrentRecord()->Slot, 1);
    EXPECT_EQ(table.Common().NextSlot(), 3);
    // Slots are reused but unique numbers are not, so D still gets a fresh one.
    EXPECT_EQ(table.CurrentRecord()->UniqueNumber, 3u);
}

// ---- Lifecycle --------------------------------------------------------------------------------

TEST_F(CardTableTest, PostRequiresTheRequiredFields)
{
    table.SetAutoIncMinValue(1);
    table.Append();
    // Values filled in by Append do not count as modifications.
    EXPECT_FALSE(table.Modified());
    EXPECT_EQ(id(), 1);
    link.Log.clear();
    expectError<EDatabaseError>(
        [&] {
            table.Post();
        },
        "Field 'NAME' must have a value");
    // Before raising the error, Post moves focus to the missing field through the link.
    EXPECT_EQ(link.Log.back(), "FocusControl:NAME");
    expectState(dsInsert);
    table.FieldByName("NAME").SetAsString("A");
    EXPECT_TRUE(table.Modified());
    expectError<EDatabaseError>(
        [&] {
            table.Post();
        },
        "Field 'DATE_CREATED' must have a value");
    table.FieldByName("DATE_CREATED").SetAsDateTime(1.0);
    table.Post();
    expectState(dsBrowse);
    EXPECT_FALSE(table.Modified());
    EXPECT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(name(), "A");
}

TEST_F(CardTableTest, WritingOutsideEditFails)
{
    appendCard("A");
    expectError<EDatabaseError>(
        [&] {
            // A field write on a browsed record is refused before any value changes.
            table.FieldByName("NAME").SetAsString("B");
        },
        "qelCards: Dataset is not in edit mode.");
    expectError<EDatabaseError>(
        [&] {
            // Opening a blob stream for writing is refused in the same way, when the stream is
            // constructed.
            TqelBlobStream s(table.FieldByName("TEXT"), bmWrite);
        },
        "qelCards: Dataset is not in edit mode.");
    table.Edit();
    // A read-only field refuses direct writes and also a read-write stream, even in edit mode.
    table.FieldByName("TEXT").ReadOnly = true;
    expectError<EDatabaseError>(
        [&] {
            table.FieldByName("TEXT").SetAsString("x");
        },
        "Field TEXT is read only");
    expectError<EDatabaseError>(
        [&] {
            TqelBlobStream s(table.FieldByName("TEXT"), bmReadWrite);
        },
        "Field TEXT is read only");
    table.FieldByName("TEXT").ReadOnly = false;
    table.Cancel();
    expectError<EDatabaseError>(
        [&] {
            table.Post();
        },
        "qelCards: Dataset not in edit or insert mode");
}

TEST_F(CardTableTest, PendingEditIsPostedWhenModifiedAndCancelledOtherwise)
{
    appendCard("A");
    appendCard("B");
    table.First();
    table.Edit();
    // The edit had no writes, so moving away cancels it and the record keeps an UpdateStatus of 0.
    table.Next();  // nothing written: cancelled
    table.First();
    EXPECT_EQ(table.CurrentRecord()->UpdateStatus, 0);

    table.Edit();
    table.FieldByName("NAME").SetAsString("A2");
    table.Last();  // written: posted before the move
    table.First();
    EXPECT_EQ(name(), "A2");
    // The moved-away edit was posted, so the record is marked as updated.
    EXPECT_EQ(table.CurrentRecord()->UpdateStatus, 1);
}

TEST_F(CardTableTest, MemoEditsUseTheBufferUntilPosted)
{
    appendCard("A", "old notes");
    TqelRecord *stored = table.CurrentRecord();
    table.Edit();
    EXPECT_EQ(notes(), "old notes");  // the working copy reads the stored block
    table.FieldByName("TEXT").SetAsString("new notes");
    // The stored record's block still holds the old text. The new text lives only in the edit
    // buffer.
    EXPECT_EQ(stored->Values[3].Text.View(), "old notes");
    table.Cancel();
    EXPECT_EQ(notes(), "old notes");

    table.Edit();
    {
        TqelBlobStream stream(table.FieldByName("TEXT"), bmReadWrite);
        // Seeking to the end and writing there appends to the text that the buffer copied from the
        // stored block.
        stream.Seek(stream.Size());
        stream.Write(" and more", 9);
    }
    table.Post();
    EXPECT_EQ(notes(), "old notes and more");

    table.Edit();
    table.FieldByName("TEXT").Clear();
    table.Post();
    EXPECT_TRUE(stored->Values[3].Text.Empty()) << "a memo made null frees the stored block";
}

TEST_F(CardTableTest, AppendThenCancelLeavesTheLastRecordCurrent)
{
    appendCard("A");
    appendCard("B");
    table.First();
    table.Append();
    // Cancelling an Append returns to the last record, not to the one that was current before,
    // here the first.
    table.Cancel();
    EXPECT_EQ(name(), "B");
    EXPECT_EQ(table.RecordCount(), 2);
}

TEST_F(CardTableTest, DeleteFollowsTheRowOrder)
{
    appendCard("A");
    appendCard("B");
    appendCard("C");
    table.First();
    table.Next();
    table.Edit();
    table.FieldByName("NAME").SetAsString("changed");
    // Deleting while in edit mode discards the change. The next record, C, becomes current.
    table.Delete();  // the pending change goes with the record
    EXPECT_EQ(name(), "C");
    EXPECT_EQ(walk(), (std::vector<std::string>{"A", "C"}));

    table.Last();
    // When the last record is deleted, the record before it becomes current.
    table.Delete();
    EXPECT_EQ(name(), "A");
    table.Append();
    table.Delete();  // in insert: only cancels
    EXPECT_EQ(table.RecordCount(), 1);
    table.Delete();
    // Once the last card is gone the table is at both Bof and Eof with no current record, and a
    // further Delete fails.
    EXPECT_TRUE(table.Bof());
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.CurrentRecord(), nullptr);
    expectError<EDatabaseError>(
        [&] {
            table.Delete();
        },
        "qelCards: Cannot perform this operation on an empty dataset");
}

TEST_F(CardTableTest, EditOnAnEmptyViewInserts)
{
    // With no card to edit, Edit starts an insert.
    table.Edit();
    expectState(dsInsert);
    table.Cancel();
    appendCard("A");
    // A handler that rejects every card leaves an empty view even though A exists, so Edit inserts
    // here too.
    table.SetOnFilterRecord([](TDataSet &, bool &accept) {
        accept = false;
    });
    table.SetFiltered(true);
    table.Edit();
    expectState(dsInsert);
    table.Cancel();
}

// ---- Notifications and events -------------------------------------------------------------------

TEST_F(CardTableTest, AppendAndPostNotifyInOrder)
{
    recordEvents();
    table.SetAutoIncMinValue(1);
    link.Log.clear();
    table.Append();
    // Append first checks browse mode, then fires BeforeInsert and BeforeScroll. The state change
    // comes before OnNewRecord, and the change and After events follow it.
    EXPECT_EQ(link.Log, (std::vector<std::string>{"CheckBrowseMode", "BeforeInsert", "BeforeScroll",
                                                  "UpdateState", "OnNewRecord", "DataSetChange",
                                                  "AfterInsert", "AfterScroll"}));
    link.Log.clear();
    table.FieldByName("NAME").SetAsString("A");
    table.FieldByName("DATE_CREATED").SetAsDateTime(1);
    table.Post();
    // Each field write notifies at once. Post then flushes pending edits with UpdateRecord before
    // its browse check and BeforePost.
    EXPECT_EQ(link.Log, (std::vector<std::string>{"FieldChange:NAME", "FieldChange:DATE_CREATED",
                                                  "UpdateRecord", "CheckBrowseMode", "BeforePost",
                                                  "UpdateState", "DataSetChange", "AfterPost"}));
}

TEST_F(CardTableTest, EditCancelDeleteAndMovesNotifyInOrder)
{
    appendCard("A");
    appendCard("B");
    recordEvents();

    // Each case runs one action on the two-card table, and the log must match exactly. The cases
    // run in order, so each one starts from the state the previous one left.
    const struct
    {
        const char *what;
        std::function<void()> action;
        std::vector<std::string> log;
    } kCases[] = {
        {"Edit",
         [&] {
             table.Edit();
         },
         {"BeforeEdit", "UpdateState", "RecordChange", "AfterEdit"}},
        {"Cancel",
         [&] {
             table.Cancel();
         },
         {"CheckBrowseMode", "BeforeCancel", "UpdateState", "DataSetChange", "AfterCancel"}},
        {"First",
         [&] {
             table.First();
         },
         {"CheckBrowseMode", "BeforeScroll", "DataSetChange", "AfterScroll"}},
        {"Next",
         [&] {
             // A move inside the data notifies DataSetScroll, whereas First notifies a full
             // DataSetChange.
             table.Next();
         },
         {"CheckBrowseMode", "BeforeScroll", "DataSetScroll", "AfterScroll"}},
        {"Edit then First",
         [&] {
             table.Edit();
             table.First();
         },
         {"BeforeEdit", "UpdateState", "RecordChange", "AfterEdit", "CheckBrowseMode",
          "UpdateRecord", "CheckBrowseMode", "BeforeCancel", "UpdateState", "DataSetChange",
          "AfterCancel", "BeforeScroll", "DataSetChange", "AfterScroll"}},
        {"Delete",
         [&] {
             table.Delete();
         },
         {"CheckBrowseMode", "BeforeDelete", "BeforeScroll", "DataSetChange", "AfterDelete",
          "AfterScroll"}},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        link.Log.clear();
        c.action();
        EXPECT_EQ(link.Log, c.log);
    }
}

TEST_F(CardTableTest, HeldBackNotificationsResumeWithOneStateAndOneTableChange)
{
    // While controls are disabled the link gets nothing. The loading mode and the sink add a card
    // without the usual insert path.
    table.DisableControls();
    file::TqelTableServices services(table);
    services.SetLoadingMode(true);
    link.Log.clear();
    {
        TqelRecordSink sink(table);
        sink.Begin(0);
        // An explicit ID of 7 is kept, and later numbering goes on from above it.
        table.FieldByName("ID").SetAsInteger(7);
        table.FieldByName("NAME").SetAsString("Loaded");
        sink.End();
    }
    services.SetLoadingMode(false);
    services.AfterLoading();
    EXPECT_TRUE(link.Log.empty());
    table.EnableControls();
    // All the held-back changes arrive as one DataSetChange.
    EXPECT_EQ(link.Log, (std::vector<std::string>{"DataSetChange"}));
    EXPECT_EQ(name(), "Loaded");
    // A loaded card is not marked as updated.
    EXPECT_EQ(table.CurrentRecord()->UpdateStatus, 0);
    table.SetAutoIncMinValue(1);
    table.Append();
    EXPECT_EQ(id(), 8) << "loaded card numbers raise the counter";
    table.Cancel();
}

// ---- Navigation and bookmarks -----------------------------------------------------------------

TEST_F(CardTableTest, FirstNextPriorLastSetTheFlags)
{
    table.First();
    EXPECT_TRUE(table.Bof() && table.Eof());
    // On an empty table First leaves RecNo at -1.
    EXPECT_EQ(table.RecNo(), -1);

    appendCard("Only");
    table.First();
    EXPECT_TRUE(table.Bof());
    EXPECT_FALSE(table.Eof());
    table.Next();
    // Next on the only card sets Eof and stays on that card.
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(name(), "Only");

    appendCard("B");
    appendCard("C");
    EXPECT_EQ(walk(), (std::vector<std::string>{"Only", "B", "C"}));
    table.Last();
    EXPECT_TRUE(table.Eof());
    EXPECT_FALSE(table.Bof());
    table.Prior();
    EXPECT_EQ(name(), "B");
    // RecNo counts from 1, so B, the second card, is 2.
    EXPECT_EQ(table.RecNo(), 2);
    table.SetRecNo(3);
    EXPECT_EQ(name(), "C");
    table.SetRecNo(9);  // out of range: nothing
    EXPECT_EQ(name(), "C");
}

TEST_F(CardTableTest, BookmarksGoBackAndGoStaleWhenTheTableIsEmptied)
{
    appendCard("A");
    appendCard("B");
    table.First();
    const TBookmark a = table.GetBookmark();
    table.Last();
    const TBookmark b = table.GetBookmark();
    // A comes before B in row order, so the comparison is -1.
    EXPECT_EQ(table.CompareBookmarks(a, b), -1);
    table.GotoBookmark(a);
    EXPECT_EQ(name(), "A");
    table.Delete();
    // Deleting A makes its bookmark invalid. Compared with b, the stale bookmark gives 0, and
    // going to it lands on B.
    EXPECT_FALSE(table.BookmarkValid(a));
    EXPECT_EQ(table.CompareBookmarks(a, b), 0);
    table.GotoBookmark(a);
    EXPECT_EQ(name(), "B");

    table.Close();
    table.Open();
    appendCard("A");
    // Close and Open start a new data generation, so a bookmark from before stays invalid even
    // once cards exist again.
    EXPECT_FALSE(table.BookmarkValid(b)) << "a new data generation";
}

// ---- Locate -----------------------------------------------------------------------------------

TEST_F(CardTableTest, LocateComparesWholeNamesByTheLocale)
{
    appendCard("Smith");
    appendCard("Jones");
    // Ids are 1 to 5 in append order: Smith 1, the two Joneses 2 and 3, the long name 4, the
    // accented name 5.
    appendCard("Jones");  // a second card of the same name, later in row order
    appendCard(std::string(50, 'L'));
    appendCard("Re\xCC\x81sume\xCC\x81");  // decomposed accents

    // Each case starts from the last card. A miss must leave card 5 current, and a hit must land
    // on the given id.
    const struct
    {
        const char *key;
        TLocateOptions options;
        bool found;
        int id;
    } kCases[] = {
        {"Jones", 0, true, 2},
        {"jones", 0, false, 0},
        {"Jones ", 0, false, 0},
        {"Jon", 0, false, 0},
        {"Jon", loPartialKey, true, 2},
        {"SMITH", loCaseInsensitive, true, 1},
        {"R\xC3\xA9sum\xC3\xA9", 0, true, 5},  // canonical equivalent
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.key);
        table.Last();
        EXPECT_EQ(table.Locate("NAME", c.key, c.options), c.found);
        EXPECT_EQ(id(), c.found ? c.id : 5);
        if (c.found) {
            EXPECT_FALSE(table.Bof() || table.Eof());
        }
    }
    EXPECT_TRUE(table.Locate("name", std::string(60, 'L'), 0)) << "key cut to 50 characters";
    // Locate also works on the integer ID field. With no filter the ids follow the row order, so
    // RecNo equals the id.
    EXPECT_TRUE(table.Locate("ID", 3, 0));
    EXPECT_EQ(table.RecNo(), 3);
    // Several fields are separated by ';' and take an array of values. Both values must match,
    // which picks the second Jones.
    EXPECT_TRUE(table.Locate("NAME;ID", TVariant::Array({"Jones", 3}), 0));
    EXPECT_EQ(id(), 3);
}

TEST_F(CardTableTest, LocateRejectsBadArguments)
{
    appendCard("A");

    // Each bad argument raises its own message, and the current record is left on A.
    const struct
    {
        const char *fields;
        TVariant value;
        std::string message;
    } kCases[] = {
        {"PHONE", "x", "qelCards: Field 'PHONE' not found"},
        {"TEXT", "x", "Can't index on field TEXT"},
        {"NAME", TVariant::Array({"x"}, 2), "Values variant array has invalid dimension count"},
        {"NAME;ID", "x", "More fields than values"},
        {" ; ", "x", "There must be at least one field"},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.fields);
        expectError<EDatabaseError>(
            [&] {
                table.Locate(c.fields, c.value, 0);
            },
            c.message);
        EXPECT_EQ(name(), "A");
    }
}

// ---- Filtered view (through a record handler; expressions have their own tests) ----------------

TEST_F(CardTableTest, FilteredViewCountsMovesAndLocatesVisibleCardsOnly)
{
    for (const char *n : {"Ann", "Bob", "Anna", "Carl", "Andy"}) {
        appendCard(n);
    }
    table.SetOnFilterRecord([](TDataSet &ds, bool &accept) {
        // Accepts names that start with "An", that is Ann, Anna and Andy.
        accept = ds.FieldByName("NAME").AsString().rfind("An", 0) == 0;
    });
    EXPECT_EQ(table.RecordCount(), 5) << "the handler alone does not filter until Filtered is on";
    table.SetFiltered(true);
    // Turning the filter on moves to the first visible card.
    EXPECT_EQ(name(), "Ann");
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(walk(), (std::vector<std::string>{"Ann", "Anna", "Andy"}));
    // Bob is hidden, so Locate does not find him, and the cursor stays on Andy, where the walk
    // ended.
    EXPECT_FALSE(table.Locate("NAME", "Bob", 0));
    EXPECT_EQ(name(), "Andy");
    EXPECT_FALSE(table.IsSequenced());

    // Counting keeps the pending edit and its modified flag.
    table.Edit();
    table.FieldByName("TEXT").SetAsString("typed");
    EXPECT_EQ(table.RecordCount(), 3);
    expectState(dsEdit);
    EXPECT_TRUE(table.Modified());

    // An edit that hides the card moves to the next visible card, else the previous one.
    table.FieldByName("NAME").SetAsString("Zed");
    table.Post();
    // The edited card is Andy, the last visible one. With no visible card after it, the cursor
    // goes to the previous one, Anna.
    EXPECT_EQ(name(), "Anna");
    EXPECT_EQ(table.RecordCount(), 2);

    table.SetFiltered(false);
    // Turning the filter off moves to the first card, Ann.
    EXPECT_EQ(name(), "Ann");
    EXPECT_EQ(table.RecordCount(), 5);
}

TEST_F(CardTableTest, SwitchingTheFilterCommitsAPendingEdit)
{
    appendCard("A");
    table.Edit();
    table.FieldByName("NAME").SetAsString("A2");
    table.SetOnFilterRecord([](TDataSet &, bool &accept) {
        accept = true;
    });
    // Changing Filtered posts the pending edit before the view changes, so A2 is stored and the
    // table is in browse mode.
    table.SetFiltered(true);
    expectState(dsBrowse);
    EXPECT_EQ(name(), "A2");
    link.Log.clear();
    table.SetFiltered(true);  // unchanged value: nothing happens
    EXPECT_TRUE(link.Log.empty());
}

TEST_F(CardTableTest, FilterTextIsStoredWhileClosedAndBlankTextParsesToNothing)
{
    table.Close();
    table.SetFilter("NAME = 'A'");
    EXPECT_EQ(table.Filter(), "NAME = 'A'");
    // Whitespace-only text is stored but parses to no filter. So even with Filtered on, no filter
    // applies once the table opens.
    table.SetFilter(" \t ");
    table.SetFiltered(true);
    table.Open();
    EXPECT_FALSE(table.HasParsedFilter());
    EXPECT_FALSE(table.FilteringInForce());
    appendCard("A");
    EXPECT_EQ(table.RecordCount(), 1);
}

TEST_F(CardTableTest, KeptVisibleRecordsFollowEveryChange)
{
    for (const char *n : {"Ann", "Bob", "Andy"}) {
        appendCard(n);
    }
    table.SetFilter("NAME LIKE 'A*'");
    table.SetFiltered(true);
    auto names = [this] {
        std::vector<std::string> out;
        for (TqelRecord *r : table.VisibleRecords())
            out.push_back(std::string(r->Values[1].Text.View()));
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"Ann", "Andy"}));
    // A filter of plain field tests lets the table keep its visible list between calls.
    EXPECT_TRUE(table.VisibleRecordsKept());
    const auto version = table.ContentVersion();

    table.First();
    table.Edit();
    table.FieldByName("NAME").SetAsString("Zoe");
    // Renaming Ann to Zoe would hide her, but the count only changes on Post.
    EXPECT_EQ(table.RecordCount(), 2) << "an edit counts once it is posted";
    table.Post();
    // Post changes the content version, so the kept list is rebuilt.
    EXPECT_NE(table.ContentVersion(), version);
    EXPECT_EQ(names(), std::vector<std::string>{"Andy"});
    appendCard("Alma");
    // Alma matches, so the visible cards are Andy and Alma. Delete then removes Alma, the card
    // just appended.
    EXPECT_EQ(table.RecordCount(), 2);
    table.Delete();
    EXPECT_EQ(names(), std::vector<std::string>{"Andy"});
    // New filter text rebuilds the list at once.
    table.SetFilter("NAME LIKE 'B*'");
    EXPECT_EQ(names(), std::vector<std::string>{"Bob"});
    table.SetFiltered(false);
    // Unfiltered, the cards are Zoe, Bob and Andy.
    EXPECT_EQ(table.RecordCount(), 3);

    // A filter that reads the clock, or a record handler, is asked again every time.
    table.SetFilter("GETDATE() > 0 AND NAME = 'Bob'");
    table.SetFiltered(true);
    EXPECT_EQ(table.RecordCount(), 1);
    // A filter that calls GETDATE() is not kept, because its answer can change between calls.
    EXPECT_FALSE(table.VisibleRecordsKept());
    int calls = 0;
    // The handler only counts calls and leaves accept as it is.
    table.SetOnFilterRecord([&calls](TDataSet &, bool &) {
        ++calls;
    });
    for (int i = 0; i < 2; ++i) {
        const int before = calls;
        table.RecordCount();
        // Each count asks again about all 3 cards.
        EXPECT_EQ(calls - before, 3) << "every card is asked again";
    }
}

// Any order of calls, valid or not, leaves a consistent table: what a walk sees agrees with the
// count, and every failure is one of the table's own errors. Run under the sanitizers too.
TEST_F(CardTableTest, RandomCallOrdersKeepTheTableConsistent)
{
    // The fixed seed makes every run go through the same sequence of calls.
    std::mt19937 random(12345);
    const std::vector<std::function<void()>> operations = {
        [&] {
            table.Append();
        },
        [&] {
            table.Insert();
        },
        [&] {
            table.Edit();
        },
        [&] {
            table.Post();
        },
        [&] {
            table.Cancel();
        },
        [&] {
            table.Delete();
        },
        [&] {
            table.First();
        },
        [&] {
            table.Next();
        },
        [&] {
            table.Prior();
        },
        [&] {
            table.Last();
        },
        [&] {
            table.FieldByName("NAME").SetAsString("N" + std::to_string(random() % 5));
        },
        [&] {
            table.FieldByName("DATE_CREATED").SetAsDateTime(random() % 50000);
        },
        [&] {
            table.FieldByName("TEXT").SetAsString(std::string(random() % 3, 'x'));
        },
        [&] {
            table.FieldByName("MAILING_ADDRESS").Clear();
        },
        [&] {
            table.Locate("NAME", "N" + std::to_string(random() % 5), 0);
        },
        [&] {
            table.SetFilter(random() % 2 ? "NAME LIKE '*1*'" : "");
        },
        [&] {
            table.SetFiltered(random() % 2 == 0);
        },
        [&] {
            table.SetRecNo(static_cast<int>(random() % 6));
        },
        [&] {
            table.GotoBookmark(table.GetBookmark());
        },
        [&] {
            // Closes on 1 step in 20 and otherwise opens, so most steps run against an open table.
            random() % 20 == 0 ? table.Close() : table.Open();
        },
    };
    for (int step = 0; step < 20000; ++step) {
        // Only the table's own errors are expected. Any other exception escapes the loop and fails
        // the test.
        try {
            operations[random() % operations.size()]();
        } catch (const EDatabaseError &) {
        } catch (const EConvertError &) {
        }
        // The walk is compared with the count only when the table is open and browsing, and only
        // on every fiftieth step.
        if (table.Active() && table.State() == dsBrowse && step % 50 == 0) {
            const int count = table.RecordCount();
            EXPECT_EQ(static_cast<int>(walk().size()), count);
        }
    }
}

}  // namespace
}  // namespace tessary::store::testing
