// CSV as in RFC 4180: our own header and rows on writing; on reading, fields in quotes with
// doubled quotes and line breaks, the separator found among comma, semicolon and tab, UTF-8,
// UTF-16 with its byte-order mark or Windows-1252, and the columns matched by their header
// names: ours and the usual ones of address-book exports.
#pragma once

#include "exchange/contact_reader.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::exchange {

// The header row our export writes, CR LF included.
std::string CsvHeader();
// Appends one card as a row: name, mailing address, notes, creation date (ISO 8601).
void AppendCsvRow(const CardView &card, std::string &out);

class CsvReader : public ContactReader
{
public:
    // `bytes` as read from the disk.
    explicit CsvReader(std::string bytes);
    ~CsvReader() override;

    bool readSome(std::size_t count, ReadResult &into) override;

    std::size_t position() const override { return m_pos; }

    std::size_t total() const override { return m_text.size(); }

    char separator() const { return m_separator; }

private:
    struct Columns;

    // The next record's fields; false at the end of the text. `problem` is set for a quote
    // that is never closed.
    bool nextRecord(std::vector<std::string> &fields, std::string &problem);
    // Takes the fields' texts where it can.
    Contact rowToContact(std::vector<std::string> &fields) const;

    std::string m_text;
    std::size_t m_pos = 0;
    std::size_t m_line = 1;  // line of m_pos
    std::size_t m_row = 0;   // data rows begun
    char m_separator = ',';
    std::unique_ptr<Columns> m_columns;  // null until the header row is read
};

}  // namespace tessary::exchange
