// Helpers shared by the data file tests: golden files, temporary folders and a card table with
// verbs to fill it.
#pragma once

#include "file/stream.h"
#include "file/stream_format.h"
#include "file/table_io.h"
#include "store/memtable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tessary::file::testing {

inline std::string ReadBytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteBytes(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string Golden(const std::string &name)
{
    return ReadBytes(std::filesystem::path(TESSARY_GOLDEN_DIR) / name);
}

// "01 02 0a" from bytes: the form the golden dumps and the examples use.
inline std::string Hex(const std::string &bytes)
{
    static const char *digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) {
            out.push_back(' ');
        }
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Bytes from "01 02 0A" (blanks ignored).
inline std::string Bytes(const std::string &hex)
{
    std::string out;
    int high = -1;
    for (char c : hex) {
        if (c == ' ') {
            continue;
        }
        int v =
            std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

// A folder of its own under the system's temporary folder, removed afterwards.
class TempDir
{
public:
    TempDir()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tessary-file-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }

    ~TempDir() { std::filesystem::remove_all(m_path); }

    std::string operator/(const std::string &name) const { return (m_path / name).string(); }

    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Writes a card file holding one card per name, numbered from 1, as the program would save it.
inline void WriteCardFile(const std::string &path, const std::vector<std::string> &names)
{
    store::TqelMemTable table("qelCards");
    store::DefineCardFields(table);
    table.Open();
    table.SetAutoIncMinValue(1);
    for (const auto &name : names) {
        table.Append();
        table.FieldByName("NAME").SetAsString(name);
        table.FieldByName("DATE_CREATED").SetAsDateTime(39983.5);
        table.Post();
    }
    TqelBinaryStreamFormat format;
    WriteTableFile(table, path, &format);
}

// The card table as the main window creates it, with verbs to add cards and to save and load.
class CardFileTest : public ::testing::Test
{
protected:
    CardFileTest()
        : table("qelCards")
    {
        store::DefineCardFields(table);
        table.Open();
    }

    // Appends and posts a card with the given ID (IDs must rise from call to call).
    void addCard(int id,
                 const std::string &name,
                 const std::string &address,
                 const std::string &notes,
                 double created = 39983.5)
    {
        table.SetAutoIncMinValue(id);
        table.Append();
        table.FieldByName("NAME").SetAsString(name);
        table.FieldByName("MAILING_ADDRESS").SetAsString(address);
        table.FieldByName("TEXT").SetAsString(notes);
        table.FieldByName("DATE_CREATED").SetAsDateTime(created);
        table.Post();
        ASSERT_EQ(table.FieldByName("ID").AsInteger(), id);
    }

    // Edits the current card's notes and posts: its status becomes modified.
    void editNotes(const std::string &notes)
    {
        table.Edit();
        table.FieldByName("TEXT").SetAsString(notes);
        table.Post();
    }

    std::string save()
    {
        TMemoryStream stream;
        WriteTableStream(table, &stream, &format);
        return stream.Data();
    }

    void load(const std::string &bytes)
    {
        TMemoryStream stream(bytes);
        table.Close();
        ReadTableStream(table, &stream, &format);
    }

    // The message of the error that loading `bytes` throws, or "" when it loads.
    std::string loadError(const std::string &bytes)
    {
        try {
            load(bytes);
        } catch (const std::exception &e) {
            return e.what();
        }
        return {};
    }

    std::string text(const char *field) const { return table.FieldByName(field).AsString(); }

    int id() const { return table.FieldByName("ID").AsInteger(); }

    std::uint8_t status() const { return table.CurrentRecord()->UpdateStatus; }

    store::TqelMemTable table;
    TqelBinaryStreamFormat format;
};

}  // namespace tessary::file::testing
