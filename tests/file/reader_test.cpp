// The reader: every stream version the format has had, the auto-increment counter, and every
// failure a damaged or foreign file can cause.
#include "file_test_util.h"

#include "file/file_errors.h"
#include "file/value_writer.h"
#include "store/errors.h"

#include <map>

namespace tessary::file {
namespace {

using testing::Golden;

// One card as the tests write it into a file.
struct Card
{
    int id;
    std::string name;
    std::string notes;  // empty: null (where the version has null flags)
    int status = 0;
};

// One field definition entry.
struct Def
{
    std::string name;
    std::string type;
    int size = 0;
};

const std::vector<Def> kCardDefs = {
    {"ID", "AutoInc"}, {"NAME", "String", 50},       {"MAILING_ADDRESS", "Memo"},
    {"TEXT", "Memo"},  {"DATE_CREATED", "DateTime"},
};

// Writes a card file the way a writer of `version` did.
class FileBuilder
{
public:
    // The buffer size of 16384 is the size the value codec tests also use as their default.
    explicit FileBuilder(int version)
        : m_version(version)
        , m_writer(m_stream, 16384)
    {}

    // Text values from here on are single-byte text under TagString, as older writers left it.
    FileBuilder &singleByteText()
    {
        m_singleByte = true;
        return *this;
    }

    // The header is the signature, then the version number, then the field definition list, an
    // empty list from version 200 on, and a list holding the field count followed by one type code
    // per field. The list of records is opened last and left open for card() to fill and end() to
    // close.
    FileBuilder &header(const std::vector<Def> &defs = kCardDefs)
    {
        m_writer.WriteSignature();
        // A version 100 stream has no version number after its signature, so the reader must take
        // its absence to mean 100.
        if (m_version != 100) {
            m_writer.WriteInteger(m_version);
        }
        m_writer.WriteListBegin();
        // Each definition entry is its name, type name, size, the name again, an empty string, the
        // integer 10 and two false booleans. Version 250 adds the kind "Data", and version 251
        // adds one more empty string.
        for (const Def &d : defs) {
            m_writer.WriteString(d.name);
            m_writer.WriteString(d.type);
            m_writer.WriteInteger(d.size);
            m_writer.WriteString(d.name);
            m_writer.WriteString("");
            m_writer.WriteInteger(10);
            m_writer.WriteBoolean(false);
            m_writer.WriteBoolean(false);
            if (m_version >= 250) {
                m_writer.WriteString("Data");
            }
            if (m_version >= 251) {
                m_writer.WriteString("");
            }
        }
        m_writer.WriteListEnd();
        if (m_version >= 200) {
            m_writer.WriteListBegin();
            m_writer.WriteListEnd();
        }
        m_writer.WriteListBegin();
        // The type codes come from the same type names, so this list always agrees with the
        // definitions above it.
        m_writer.WriteInteger(static_cast<int>(defs.size()));
        for (const Def &d : defs) {
            m_writer.WriteInteger(*FieldTypeByName(d.type));
        }
        m_writer.WriteListEnd();
        m_writer.WriteListBegin();
        return *this;
    }

    // Values follow the order of kCardDefs: ID, NAME, MAILING_ADDRESS (always empty), TEXT and
    // DATE_CREATED. From version 230 on, each record is wrapped in its own list that starts with
    // the status.
    FileBuilder &card(const Card &c, double created = 39983.5)
    {
        if (m_version >= 230) {
            m_writer.WriteListBegin();
            m_writer.WriteInteger(c.status);
        }
        value([&] {
            m_writer.WriteInteger(c.id);
        });
        value([&] {
            text(c.name);
        });
        // MAILING_ADDRESS is never given a value, so it is a null flag from version 249 on and an
        // empty string before that.
        nullableText("");
        nullableText(c.notes);
        value([&] {
            m_writer.WriteFloat(created);
        });
        if (m_version >= 230) {
            m_writer.WriteListEnd();
        }
        return *this;
    }

    // Gives tests the writer, so they can put hand-made records after header() and before end().
    ValueWriter &raw() { return m_writer; }

    // Closes the records list that header() opened, and flushes the buffer so that m_stream holds
    // every byte.
    std::string end()
    {
        m_writer.WriteListEnd();
        m_writer.FlushBuffer();
        return m_stream.Data();
    }

private:
    // From version 249 on, every value is preceded by a false null flag. Older versions write the
    // bare value.
    template <typename Write>
    void value(Write write)
    {
        if (m_version >= 249) {
            m_writer.WriteBoolean(false);
        }
        write();
    }

    // An empty text from version 249 on is a lone true flag with no value after it. In older
    // versions it is written as an empty string.
    void nullableText(const std::string &text)
    {
        if (m_version >= 249 && text.empty()) {
            m_writer.WriteBoolean(true);
        } else {
            value([&] {
                this->text(text);
            });
        }
    }

    // The single-byte form stores the length in one byte, so only texts shorter than 256 bytes
    // keep their true length.
    void text(const std::string &text)
    {
        if (!m_singleByte) {
            m_writer.WriteString(text);
            return;
        }
        m_writer.WriteTag(ValueTag::TagString);
        auto length = static_cast<std::uint8_t>(text.size());
        m_writer.Write(&length, 1);
        m_writer.Write(text.data(), text.size());
    }

    // m_stream must stay declared before m_writer, since the constructor hands m_stream to
    // m_writer and members are built in declaration order.
    int m_version;
    bool m_singleByte = false;
    TMemoryStream m_stream;
    ValueWriter m_writer;
};

using ReaderTest = testing::CardFileTest;

TEST_F(ReaderTest, EveryStreamVersionLoads)
{
    // The list holds the versions that add wrapped lists (200), wrapped records with a status
    // (230), null flags (249), the kind (250) and the extra string (251), together with the
    // version just before each one.
    for (int version : {100, 199, 200, 229, 230, 248, 249, 250, 251}) {
        SCOPED_TRACE(version);
        std::string bytes = FileBuilder(version)
                                .header()
                                .card({3, "Ann", "first", 1})
                                .card({9, "Bob", "", 0})
                                .end();
        ASSERT_EQ(loadError(bytes), "");
        EXPECT_EQ(format.StreamVersion(), version);
        ASSERT_EQ(table.RecordCount(), 2);
        EXPECT_EQ(id(), 3);
        EXPECT_EQ(text("NAME"), "Ann");
        EXPECT_EQ(text("TEXT"), "first");
        // This field is read as null in every version, including those before 249 that store it as
        // an empty string. Bob's empty TEXT below shows the same for notes.
        EXPECT_TRUE(table.FieldByName("MAILING_ADDRESS").IsNull());
        // Without wrapped records there is no status: every card is unmodified.
        EXPECT_EQ(status(), version >= 230 ? 1 : 0);
        table.Next();
        EXPECT_EQ(text("NAME"), "Bob");
        EXPECT_TRUE(table.FieldByName("TEXT").IsNull());
        EXPECT_EQ(table.FieldByName("DATE_CREATED").AsDateTime(), 39983.5);
        // DATE_CREATED is fkData even in versions before 250, which write no kind at all.
        EXPECT_EQ(table.Field(4).FieldKind, store::fkData);
    }
}

TEST_F(ReaderTest, OlderVersionsOfARecordAreReadAndDropped)
{
    // Both records carry ID 4, so only one of them may survive the load.
    FileBuilder b(251);
    b.header();
    ValueWriter &w = b.raw();
    w.WriteListBegin();
    for (int status : {1, 2}) {  // current version, then the one before it
        // The hand-written record is status, flag false, ID 4, flag false, name, null
        // MAILING_ADDRESS, null TEXT, flag false and the date.
        w.WriteInteger(status);
        w.WriteBoolean(false);
        w.WriteInteger(4);
        w.WriteBoolean(false);
        w.WriteString(status == 1 ? "New" : "Old");
        w.WriteBoolean(true);
        w.WriteBoolean(true);
        w.WriteBoolean(false);
        w.WriteFloat(39983.5);
    }
    w.WriteListEnd();
    ASSERT_EQ(loadError(b.end()), "");
    ASSERT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(text("NAME"), "New");
    EXPECT_EQ(status(), 1);
}

TEST_F(ReaderTest, CounterFollowsTheLargestIdLoaded)
{
    // Cards 1, 2 and 4 (card 5 was deleted before the save): the next card gets 5 again.
    load(FileBuilder(251).header().card({1, "A", ""}).card({4, "C", ""}).card({2, "B", ""}).end());
    // The counter is the largest ID, 4. It is neither the last ID loaded (2) nor the number of
    // cards (3).
    EXPECT_EQ(table.Common().AutoIncCounter, 4);
    table.SetAutoIncMinValue(1);
    table.Append();
    EXPECT_EQ(id(), 5);
    table.Cancel();

    // A file without cards leaves the counter at the minimum less one: the first card gets 1.
    load(Golden("empty_table.bin"));
    EXPECT_EQ(table.RecordCount(), 0);
    table.SetAutoIncMinValue(1);
    table.Append();
    EXPECT_EQ(id(), 1);
    table.Cancel();
}

TEST_F(ReaderTest, ValueEdgeCases)
{
    // Midnight of 30 December 1899 is day 0, which the file cannot tell from "no date".
    load(FileBuilder(251).header().card({1, "Zero", ""}, 0.0).end());
    EXPECT_TRUE(table.FieldByName("DATE_CREATED").IsNull());

    // A name longer than the field is cut to its size.
    load(FileBuilder(251).header().card({1, std::string(60, 'x'), ""}).end());
    EXPECT_EQ(text("NAME"), std::string(50, 'x'));

    // Windows-1252 text arrives as UTF-8.
    load(FileBuilder(251).header().singleByteText().card({1, "Caf\xE9", "\x80 5"}).end());
    EXPECT_EQ(text("NAME"), "Caf\xC3\xA9");
    EXPECT_EQ(text("TEXT"), "\xE2\x82\xAC 5");
}

TEST_F(ReaderTest, NullFlagsAndFloatsAcceptWhatTheFormatAllows)
{
    FileBuilder b(251);
    b.header();
    ValueWriter &w = b.raw();
    w.WriteListBegin();
    // Status 0 is written, then the null flag of ID is given as a bare TagFalse rather than
    // through WriteBoolean.
    w.WriteInteger(0);
    w.WriteTag(ValueTag::TagFalse);
    w.WriteInteger(1);
    w.WriteTag(ValueTag::TagString);  // any byte other than TagTrue is "not null"
    w.WriteString("Odd");
    w.WriteBoolean(true);
    w.WriteBoolean(true);
    w.WriteBoolean(false);
    const char int64Day[] = {0x13, 0x2f, static_cast<char>(0x9c), 0, 0, 0, 0, 0, 0};
    w.Write(int64Day, sizeof int64Day);  // TagInt64 where a float is due
    w.WriteListEnd();
    ASSERT_EQ(loadError(b.end()), "");
    EXPECT_EQ(text("NAME"), "Odd");
    // The DATE_CREATED value, stored under TagInt64, is read as a whole number of days.
    EXPECT_EQ(table.FieldByName("DATE_CREATED").AsDateTime(), 39983.0);
}

TEST_F(ReaderTest, TrailingBytesAreIgnored)
{
    // The bytes after the list of records are never read, so the four cards still load.
    ASSERT_EQ(loadError(Golden("four_cards.bin") + "garbage"), "");
    EXPECT_EQ(table.RecordCount(), 4);
}

TEST_F(ReaderTest, FileCutAnywhereIsAReadError)
{
    const std::string whole = Golden("four_cards.bin");
    // Every proper prefix, from the empty file upward, must fail with the same read error and
    // never load part of the file.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        ASSERT_EQ(loadError(whole.substr(0, size)), "Stream read error");
    }
}

TEST_F(ReaderTest, DamagedAndForeignFilesFailWithTheirMessages)
{
    // withType replaces the type of entry 3, TEXT, and writes a header with no cards.
    auto withType = [](const char *type) {
        std::vector<Def> defs = kCardDefs;
        defs[3].type = type;
        return FileBuilder(251).header(defs).end();
    };
    std::string empty = Golden("empty_table.bin");
    std::string badTag = empty;
    badTag[7] = 0x02;  // a number where the field list starts
    // The last byte that end() wrote is the end of the records list. Dropping it lets the appended
    // bytes sit inside that list.
    std::string int64Id = FileBuilder(251).header().end();
    int64Id.pop_back();
    int64Id += testing::Bytes("01 02 00 08 13 01 00 00 00 00 00 00 00 00 00");
    // 1e300 days is written as a float, but the load must refuse it as a date.
    std::string farDate = FileBuilder(251).header().card({1, "Far", ""}, 1e300).end();

    static const struct
    {
        const char *name;
        std::string bytes;
        std::string message;
    } kCases[] = {
        {"empty file", "", "Stream read error"},
        {"other signature", "TPF1" + empty.substr(4), "Invalid stream format"},
        {"text file", "hello, world\n", "Invalid stream format"},
        {"tag out of place", badTag, "Invalid property value"},
        {"Int64 card number", int64Id, "Invalid property value"},
        {"type the table cannot hold", withType("Cursor"), "Unknown field type (Cursor)"},
        {"type name in lower case", withType("memo"), "Unknown field type (memo)"},
        {"unknown type name", withType("Bogus"), "Unknown field type (Bogus)"},
        {"date beyond the calendar", farDate, "Invalid property value"},
        {"type known to the format, not the table", withType("Integer"),
         "Fielddef TEXT (TEXT) Datatype 3 not supported."},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loadError(c.bytes), c.message);
    }
}

TEST_F(ReaderTest, NoFieldsToLoadIntoFails)
{
    // The table's own fields go when it closes; the file brings none.
    EXPECT_EQ(loadError(testing::Bytes("54 50 46 30 03 fb 00 01 00 01 00 01 02 00 00 01 00")),
              "Couldnt determine field count for load.");
}

TEST_F(ReaderTest, MissingFileIsAnOpenErrorWithPathAndReason)
{
    testing::TempDir dir;
    // The file is never created in the temporary folder.
    std::string path = dir / "missing.data";
    try {
        ReadTableFile(table, path, &format);
        FAIL() << "no error";
    } catch (const EFOpenError &e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file \"" + path + "\". No such file or directory");
    }
    // The table is closed before a directory path is read, and that read must also fail to open.
    table.Close();
    EXPECT_THROW(ReadTableFile(table, dir.path().string(), &format), EFOpenError);
}

TEST_F(ReaderTest, NoFormatIsAnEngineError)
{
    TMemoryStream stream(Golden("empty_table.bin"));
    try {
        // A null format is refused as an engine error before any byte is read.
        ReadTableStream(table, &stream, nullptr);
        FAIL() << "no error";
    } catch (const store::EMemTableError &e) {
        EXPECT_STREQ(e.what(), "No format specified.");
    }
}

TEST_F(ReaderTest, AfterAFailedLoadTheTableTakesAGoodFileAgain)
{
    std::string whole = Golden("four_cards.bin");
    // The first 600 bytes are a cut file. Controls must be enabled again after the failure, and
    // the table must accept a full load and end in browse state.
    EXPECT_EQ(loadError(whole.substr(0, 600)), "Stream read error");
    EXPECT_FALSE(table.ControlsDisabled());
    EXPECT_EQ(loadError(whole), "");
    EXPECT_EQ(table.RecordCount(), 4);
    EXPECT_EQ(table.State(), store::dsBrowse);
}

// A loaded card's texts are views of the bytes read (a long file's read by a second thread), not
// copies: edits, cancels, deletions, a save and the next load must still see every card whole.
TEST_F(ReaderTest, LongFilesKeepTheirTextsThroughEditsAndReloads)
{
    std::map<int, std::pair<std::string, std::string>> cards;  // ID: name and notes
    for (int id = 1; id <= 2000; ++id) {
        // Every ninth name holds a two-byte UTF-8 character, so some texts cannot be plain ASCII
        // views.
        const std::string name = (id % 9 == 0 ? "M\xC3\xBCller " : "Smith ") + std::to_string(id);
        // Every seventh card has empty notes, which load as null. The others are 2500 + id bytes
        // long, which pushes the file past 4 MB.
        std::string notes(static_cast<std::size_t>(id % 7 == 0 ? 0 : 2500 + id), 'n');
        if (id % 5 == 0 && !notes.empty()) {
            // Every fifth card with notes gets a two-byte é at offset id % size, which spreads
            // wide bytes across the file.
            notes.replace(static_cast<std::size_t>(id) % notes.size(), 1, "\xC3\xA9");
        }
        addCard(id, name, "1 Elm Street", notes);
        cards[id] = {name, notes};
    }
    const std::string bytes = save();
    // The save must pass 4 MB so that the load takes the path with the second reading thread.
    ASSERT_GT(bytes.size(), 4u << 20) << "long enough for the reading thread";
    auto expectCards = [&] {
        ASSERT_EQ(table.RecordCount(), static_cast<int>(cards.size()));
        table.First();
        for (const auto &[id, card] : cards) {
            ASSERT_EQ(this->id(), id);
            ASSERT_EQ(text("NAME"), card.first);
            ASSERT_EQ(text("TEXT"), card.second);
            ASSERT_EQ(text("MAILING_ADDRESS"), "1 Elm Street");
            table.Next();
        }
    };
    load(bytes);
    expectCards();

    // Card 14 gets a posted name edit and card 15 a longer notes text. Card 16 has an edit that is
    // cancelled, and card 17 is deleted. Each is checked against the loaded bytes afterwards.
    ASSERT_TRUE(table.Locate("ID", store::TVariant(14), 0));
    table.Edit();
    table.FieldByName("NAME").SetAsString("Renamed");
    table.Post();
    cards[14].first = "Renamed";
    ASSERT_TRUE(table.Locate("ID", store::TVariant(15), 0));
    editNotes(cards[15].second + " and more");
    cards[15].second += " and more";
    ASSERT_TRUE(table.Locate("ID", store::TVariant(16), 0));
    table.Edit();
    table.FieldByName("TEXT").SetAsString("never posted");
    table.Cancel();
    ASSERT_TRUE(table.Locate("ID", store::TVariant(17), 0));
    table.Delete();
    cards.erase(17);
    expectCards();

    // The edited table is saved and loaded again, and the cards that were views of the first load
    // must still be whole.
    load(save());
    expectCards();
}

}  // namespace
}  // namespace tessary::file
