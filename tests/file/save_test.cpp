// The writer's table handling: the filter and the notifications around a save, failures, the
// file it creates, and the stream flags that change what is written.
#include "file_test_util.h"

#include "file/file_errors.h"
#include "store/errors.h"

#include <thread>

namespace tessary::file {
namespace {

using testing::Bytes;
using testing::Golden;
using testing::Hex;

// Cards are added in the order Carol, Alice, Anna with IDs 1 to 3. The A filter hides only Carol.
class SaveTest : public testing::CardFileTest
{
protected:
    void SetUp() override
    {
        addCard(1, "Carol", "", "c");
        addCard(2, "Alice", "", "a");
        addCard(3, "Anna", "", "n");
    }

    // Shows only the cards whose name starts with A.
    void filterOnA()
    {
        table.SetOnFilterRecord([](store::TDataSet &ds, bool &accept) {
            accept = ds.FieldByName("NAME").AsString().starts_with("A");
        });
        table.SetFiltered(true);
    }

    // True when another thread could take the table's storage lock now.
    bool lockFree()
    {
        // The lock is tried from another thread, so the answer does not depend on whether the test
        // thread already holds it.
        bool free = false;
        std::thread([&] {
            free = table.Common().Lock().try_lock();
            if (free) {
                table.Common().Lock().unlock();
            }
        }).join();
        return free;
    }

    // Returns the message of any std::exception the operation throws, or an empty string when it
    // throws nothing.
    std::string errorOf(const std::function<void()> &op)
    {
        try {
            op();
        } catch (const std::exception &e) {
            return e.what();
        }
        return {};
    }
};

TEST_F(SaveTest, FilteredTableIsWrittenWholeAndFilteredAgain)
{
    filterOnA();
    // Anna is made current before the save, so the test can see the current card move afterwards.
    table.Next();
    ASSERT_EQ(text("NAME"), "Anna");
    std::string bytes = save();
    // Carol is in the bytes because the save writes the table unfiltered by default.
    EXPECT_NE(bytes.find("Carol"), std::string::npos);
    EXPECT_TRUE(table.Filtered());
    EXPECT_EQ(table.RecordCount(), 2);
    // The first matching card in row order is current, not the one that was.
    EXPECT_EQ(text("NAME"), "Alice");
    EXPECT_FALSE(table.ControlsDisabled());
    EXPECT_TRUE(lockFree());
}

TEST_F(SaveTest, UnfilteredSaveKeepsCurrentCardAndStatuses)
{
    table.First();
    table.Next();
    // Without a filter the save must leave the current card on Alice and every status at 0.
    save();
    EXPECT_EQ(text("NAME"), "Alice");
    EXPECT_EQ(status(), 0);
}

TEST_F(SaveTest, FailedWriteStillRestoresTheTable)
{
    filterOnA();
    TMemoryStream stream;
    // The stream takes only 100 bytes, so the write fails partway. Filter, controls and lock must
    // all be restored anyway.
    stream.SetWriteLimit(100);
    EXPECT_EQ(errorOf([&] {
                  WriteTableStream(table, &stream, &format);
              }),
              "Stream write error");
    EXPECT_TRUE(table.Filtered());
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_FALSE(table.ControlsDisabled());
    EXPECT_TRUE(lockFree());
    // The bytes that fitted were handed over: the file ends early.
    EXPECT_EQ(stream.Size(), 100);
}

TEST_F(SaveTest, FailedBeginLeavesNothingHeld)
{
    filterOnA();
    // A pending edit that cannot be posted: switching the filter off posts it and fails.
    table.Edit();
    table.FieldByName("NAME").Clear();
    EXPECT_EQ(errorOf([&] {
                  save();
              }),
              "Field 'NAME' must have a value");
    EXPECT_TRUE(table.Filtered());
    EXPECT_FALSE(table.ControlsDisabled());
    EXPECT_TRUE(lockFree());
    // Cancelling drops the edit that could not be posted, and the two filtered cards remain.
    table.Cancel();
    EXPECT_EQ(table.RecordCount(), 2);
}

TEST_F(SaveTest, RefusedSavesLeaveTheFileAlone)
{
    testing::TempDir dir;
    std::string path = dir / "cards.data";
    testing::WriteBytes(path, "previous");
    EXPECT_EQ(errorOf([&] {
                  // A missing format and a closed table are both refused before the file is
                  // opened, so "previous" must still be there.
                  WriteTableFile(table, path, nullptr);
              }),
              "No format specified.");
    table.Close();
    EXPECT_EQ(errorOf([&] {
                  WriteTableFile(table, path, &format);
              }),
              "qelCards: Cannot perform this operation on a closed dataset");
    EXPECT_EQ(testing::ReadBytes(path), "previous");

    table.Open();
    // A path into folders that do not exist fails when the file is created.
    std::string missing = dir / "no/such/folder/cards.data";
    EXPECT_EQ(errorOf([&] {
                  WriteTableFile(table, missing, &format);
              }),
              "Cannot create file \"" + missing + "\". No such file or directory");
}

TEST_F(SaveTest, FileIsReplacedAndAppendGoesToItsEnd)
{
    testing::TempDir dir;
    std::string path = dir / "cards.data";
    // The old content is 5000 bytes, longer than the new output, so matching save() shows the file
    // was emptied and not overwritten in place.
    testing::WriteBytes(path, std::string(5000, 'x'));
    WriteTableFile(table, path, &format);
    std::string once = testing::ReadBytes(path);
    EXPECT_EQ(once, save());

    format.sfAppend = sfSaveAppend;
    WriteTableFile(table, path, &format);
    EXPECT_EQ(testing::ReadBytes(path), once + once);
}

TEST_F(SaveTest, InsertWritesAtThePositionWithoutEmptying)
{
    TMemoryStream stream(std::string(10, 'x'));
    // With sfSaveInsert the output starts at position 4. The first 4 bytes are kept, and the
    // output, longer than the 6 bytes after them, replaces the rest.
    stream.SetPosition(4);
    format.sfAppend = sfSaveInsert;
    WriteTableStream(table, &stream, &format);
    // The flag is reset so that the save() on the next lines writes with the default flags.
    format.sfAppend = 0;
    EXPECT_EQ(stream.Data().substr(0, 4), "xxxx");
    EXPECT_EQ(stream.Data().substr(4), save());
}

TEST_F(SaveTest, BufferSizeAndVersion)
{
    // A buffer size of 100 is not taken; 16384 stays. Output must be the same bytes whatever the
    // buffer size.
    format.SetBufferSize(100);
    EXPECT_EQ(format.BufferSize(), 16384);
    std::string small = save();
    format.SetBufferSize(1 << 20);
    EXPECT_EQ(format.BufferSize(), 1 << 20);
    EXPECT_EQ(save(), small);

    // The version text "9.99" is not kept; the format reports "3.00". A plain custom format
    // reports "1.00".
    format.SetVersion("9.99");
    EXPECT_EQ(format.Version(), "3.00");
    EXPECT_EQ(TqelCustomStreamFormat().VersionText(), "1.00");
}

TEST_F(SaveTest, FlagsChangeWhatIsWritten)
{
    const std::string header = Bytes("01 02 05 02 0e 02 01 02 10 02 10 02 0b 00");

    static const struct
    {
        const char *name;
        void (*set)(TqelBinaryStreamFormat &, store::TqelMemTable &);
        bool (*check)(const std::string &bytes, const std::string &header);
    } kCases[] = {
        {"no data-type header",
         [](TqelBinaryStreamFormat &f, store::TqelMemTable &) {
             f.sfDataTypeHeader = 0;
         },
         [](const std::string &b, const std::string &h) {
             return b.find(h) == std::string::npos;
         }},
        {"no field definitions",
         [](TqelBinaryStreamFormat &f, store::TqelMemTable &) {
             f.sfDef = sfLoadDef;
         },
         [](const std::string &b, const std::string &h) {
             return b.substr(0, 14) == Bytes("54 50 46 30 03 fb 00 01 00 01 00") + h.substr(0, 3);
         }},
        {"no blobs: three fields",
         [](TqelBinaryStreamFormat &f, store::TqelMemTable &) {
             f.sfBlobs = sfLoadBlobs;
         },
         [](const std::string &b, const std::string &) {
             return b.find(Bytes("01 02 03 02 0e 02 01 02 0b 00")) != std::string::npos &&
                    b.find("MAILING_ADDRESS") == std::string::npos;
         }},
        // Data fields are left out too; blobs stay, as the blob flag decides them first.
        {"without sfSaveData only changed cards",
         [](TqelBinaryStreamFormat &f, store::TqelMemTable &t) {
             f.sfData = sfLoadData;
             t.First();
             t.Edit();
             t.FieldByName("TEXT").SetAsString("edited");
             t.Post();
         },
         [](const std::string &b, const std::string &) {
             return b.find("edited") != std::string::npos && b.find("NAME") == std::string::npos &&
                    b.find(Bytes("06 01 61")) == std::string::npos;
         }},
        {"invisible field left out",
         [](TqelBinaryStreamFormat &f, store::TqelMemTable &t) {
             f.sfNonVisible = sfLoadNonVisible;
             t.FieldByName("TEXT").Visible = false;
         },
         [](const std::string &b, const std::string &) {
             return b.find("TEXT") == std::string::npos;
         }},
        {"kind written only with sfSaveFieldKind",
         [](TqelBinaryStreamFormat &f, store::TqelMemTable &t) {
             f.sfFieldKind = 0;
             t.FieldByName("TEXT").FieldKind = store::fkCalculated;
         },
         [](const std::string &b, const std::string &) {
             return b.find("Calculated") == std::string::npos && b.find("TEXT") != b.npos;
         }},
        {"blob of kind calculated still written, with its kind",
         [](TqelBinaryStreamFormat &, store::TqelMemTable &t) {
             t.FieldByName("TEXT").FieldKind = store::fkCalculated;
         },
         [](const std::string &b, const std::string &) {
             return b.find("Calculated") != std::string::npos;
         }},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        TqelBinaryStreamFormat fresh;
        // Each case starts from default flags and a visible TEXT field of kind fkData, so no
        // case's settings leak into the next.
        format.AssignFlags(fresh);
        // sfDataTypeHeader is given its default by its own line as well.
        format.sfDataTypeHeader = fresh.sfDataTypeHeader;
        table.FieldByName("TEXT").Visible = true;
        table.FieldByName("TEXT").FieldKind = store::fkData;
        c.set(format, table);
        EXPECT_TRUE(c.check(save(), header)) << Hex(save());
    }
}

TEST_F(SaveTest, StorageOrderWithoutTheIndexFlag)
{
    // Deleting Carol frees slot 0; Dora takes it, so storage order differs from row order.
    table.First();
    table.Delete();
    addCard(4, "Dora", "", "");
    // Without the index flag, records are written in storage order, and Dora takes Carol's freed
    // slot ahead of Alice. With the flag they follow row order, which puts Dora last.
    format.sfUsingIndex = 0;
    std::string bytes = save();
    EXPECT_LT(bytes.find("Dora"), bytes.find("Alice"));
    format.sfUsingIndex = sfSaveUsingIndex;
    bytes = save();
    EXPECT_GT(bytes.find("Dora"), bytes.find("Anna"));
}

TEST_F(SaveTest, FilterLeftOnWritesOnlyVisibleCards)
{
    filterOnA();
    // With sfFiltered off, the filter stays on during the save, so Carol is not written.
    format.sfFiltered = 0;
    std::string bytes = save();
    EXPECT_EQ(bytes.find("Carol"), std::string::npos);
    EXPECT_NE(bytes.find("Anna"), std::string::npos);
}

TEST(FormatFlagsTest, AssignCopiesTheFifteenFlags)
{
    TqelBinaryStreamFormat source;
    TqelBinaryStreamFormat target;
    source.sfData = 0;
    source.sfFromStart = 0;
    // sfUsingIndex and the buffer size are not copied, so the target keeps sfSaveUsingIndex and
    // 16384.
    source.sfUsingIndex = 0;  // not one of the fifteen
    source.SetBufferSize(50000);
    target.AssignFlags(source);
    EXPECT_EQ(target.sfData, 0);
    EXPECT_EQ(target.sfFromStart, 0);
    EXPECT_EQ(target.sfUsingIndex, sfSaveUsingIndex);
    EXPECT_EQ(target.BufferSize(), 16384);
}

}  // namespace
}  // namespace tessary::file
