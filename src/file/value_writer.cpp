#include "file/value_writer.h"

#include "file/extended.h"
#include "file/file_errors.h"
#include "file/stream.h"
#include "file/text_codec.h"

#include <cstring>
#include <limits>

namespace tessary::file {

ValueWriter::ValueWriter(TStream &stream, std::size_t bufferSize)
    : m_stream(stream)
    , m_buffer(bufferSize > 0 ? bufferSize : 1)
{}

void ValueWriter::Write(const void *bytes, std::size_t count)
{
    const auto *from = static_cast<const std::uint8_t *>(bytes);
    while (count > 0) {
        if (m_used == m_buffer.size()) {
            FlushBuffer();
        }
        std::size_t n = std::min(count, m_buffer.size() - m_used);
        std::memcpy(m_buffer.data() + m_used, from, n);
        m_used += n;
        from += n;
        count -= n;
    }
}

void ValueWriter::FlushBuffer()
{
    std::size_t count = m_used;
    m_used = 0;
    m_stream.WriteBuffer(m_buffer.data(), count);
}

void ValueWriter::WriteLittleEndian(std::uint64_t value, int bytes)
{
    std::uint8_t out[8];
    for (int i = 0; i < bytes; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    Write(out, static_cast<std::size_t>(bytes));
}

void ValueWriter::WriteInteger(std::int32_t value)
{
    if (value >= -128 && value <= 127) {
        WriteTag(ValueTag::TagInt8);
        WriteLittleEndian(static_cast<std::uint8_t>(value), 1);
    } else if (value >= -32768 && value <= 32767) {
        WriteTag(ValueTag::TagInt16);
        WriteLittleEndian(static_cast<std::uint16_t>(value), 2);
    } else {
        WriteTag(ValueTag::TagInt32);
        WriteLittleEndian(static_cast<std::uint32_t>(value), 4);
    }
}

void ValueWriter::WriteFloat(double value)
{
    WriteTag(ValueTag::TagExtended);
    auto bytes = TExtended80::FromDouble(value).ToBytes();
    Write(bytes.data(), bytes.size());
}

namespace {

constexpr std::size_t kLongHeading = 5;  // a tag and a 4-byte length

// The tag and length that go before a text of `size` bytes, into `heading`; their count. Plain
// ASCII of up to 255 bytes takes a 1-byte length, any other text a 4-byte one.
std::size_t TextHeading(bool ascii, std::size_t size, std::uint8_t (&heading)[kLongHeading])
{
    if (ascii && size <= 255) {
        heading[0] = static_cast<std::uint8_t>(ValueTag::TagString);
        heading[1] = static_cast<std::uint8_t>(size);
        return 2;
    }
    heading[0] =
        static_cast<std::uint8_t>(ascii ? ValueTag::TagLongString : ValueTag::TagUtf8String);
    for (int i = 0; i < 4; ++i) {
        heading[1 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    return kLongHeading;
}

}  // namespace

void ValueWriter::WriteString(std::string_view text)
{
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw EWriteError();
    }
    std::uint8_t heading[kLongHeading];
    // A text that fits in the rest of the buffer is copied in and looked at in one pass, behind
    // the heading it most likely gets: a short text is plain ASCII far more often than not, and
    // moves back only when it is not. A notes field is read once instead of twice.
    if (text.size() + kLongHeading <= m_buffer.size() - m_used) {
        std::uint8_t *at = m_buffer.data() + m_used;
        const std::size_t likely = text.size() <= 255 ? 2 : kLongHeading;
        const bool ascii = CopyIsAscii(reinterpret_cast<char *>(at + likely), text);
        const std::size_t length = TextHeading(ascii, text.size(), heading);
        if (length != likely) {
            std::memmove(at + length, at + likely, text.size());
        }
        std::memcpy(at, heading, length);
        m_used += length + text.size();
        return;
    }
    Write(heading, TextHeading(IsAscii(text), text.size(), heading));
    Write(text.data(), text.size());
}

void ValueWriter::WriteSignature()
{
    Write(kSignature.data(), kSignature.size());
}

}  // namespace tessary::file
