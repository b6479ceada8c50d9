// Reading vCard 2.1, 3.0 and 4.0: several cards per file, CR LF or LF, folded lines, escapes,
// property groups, parameters in the 2.1 and later forms, quoted-printable with soft line breaks
// and a CHARSET, and embedded pictures (skipped).
#pragma once

#include "exchange/contact_reader.h"

#include <memory>
#include <string>
#include <string_view>

namespace tessary::exchange {

class VCardReader : public ContactReader
{
public:
    // `text` is the file's bytes without a byte-order mark.
    explicit VCardReader(std::string text);
    ~VCardReader() override;

    bool readSome(std::size_t count, ReadResult &into) override;

    std::size_t position() const override { return m_pos; }

    std::size_t total() const override { return m_text.size(); }

    struct Scratch;

private:
    // The next physical line without its line break; false at the end of the text.
    bool nextLine(std::string_view &line);
    // Reads one card whose BEGIN line was just read.
    void readCard(ReadResult &into);

    std::string m_text;
    bool m_textIsUtf8;  // then so is every value: no value needs a look of its own
    std::size_t m_pos = 0;
    std::size_t m_line = 0;       // lines read so far
    std::size_t m_entry = 0;      // cards begun so far
    bool m_beginPending = false;  // a BEGIN line ended the previous card and starts the next
    std::unique_ptr<Scratch> m_scratch;
};

}  // namespace tessary::exchange
