#include "file/value_reader.h"

#include "file/file_errors.h"
#include "file/stream.h"
#include "file/text_codec.h"

#include <algorithm>
#include <cstring>

namespace tessary::file {

ValueReader::ValueReader(TStream &stream, std::size_t bufferSize)
    : m_stream(stream)
    , m_buffer(bufferSize > 0 ? bufferSize : 1)
    , m_streamRemaining(stream.Remaining())
{}

bool ValueReader::Fill()
{
    m_pos = 0;
    m_end = m_stream.Read(m_buffer.data(), m_buffer.size());
    m_streamRemaining =
        std::max<std::int64_t>(0, m_streamRemaining - static_cast<std::int64_t>(m_end));
    return m_end > 0;
}

void ValueReader::Read(void *bytes, std::size_t count)
{
    auto *to = static_cast<std::uint8_t *>(bytes);
    while (count > 0) {
        if (m_pos == m_end && !Fill()) {
            throw EReadError();
        }
        std::size_t n = std::min(count, m_end - m_pos);
        std::memcpy(to, m_buffer.data() + m_pos, n);
        m_pos += n;
        to += n;
        count -= n;
    }
}

std::uint8_t ValueReader::ReadByte()
{
    if (m_pos == m_end && !Fill()) {
        throw EReadError();
    }
    return m_buffer[m_pos++];
}

std::int64_t ValueReader::Remaining() const
{
    return static_cast<std::int64_t>(m_end - m_pos) + m_streamRemaining;
}

ValueTag ValueReader::NextTag()
{
    if (m_pos == m_end && !Fill()) {
        throw EReadError();
    }
    return static_cast<ValueTag>(m_buffer[m_pos]);
}

void ValueReader::PropertyError() const
{
    throw EFilerError(kInvalidPropertyValue);
}

std::uint64_t ValueReader::ReadLittleEndian(int bytes)
{
    std::uint8_t in[8];
    Read(in, static_cast<std::size_t>(bytes));
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | in[i];
    }
    return value;
}

void ValueReader::ReadListBegin()
{
    if (static_cast<ValueTag>(ReadByte()) != ValueTag::TagList) {
        PropertyError();
    }
}

void ValueReader::ReadListEnd()
{
    if (static_cast<ValueTag>(ReadByte()) != ValueTag::TagEndOfList) {
        PropertyError();
    }
}

std::int32_t ValueReader::ReadInteger()
{
    switch (static_cast<ValueTag>(ReadByte())) {
        case ValueTag::TagInt8:
            return static_cast<std::int8_t>(ReadLittleEndian(1));
        case ValueTag::TagInt16:
            return static_cast<std::int16_t>(ReadLittleEndian(2));
        case ValueTag::TagInt32:
            return static_cast<std::int32_t>(ReadLittleEndian(4));
        default:
            PropertyError();
    }
}

TExtended80 ValueReader::ReadFloat()
{
    switch (NextTag()) {
        case ValueTag::TagExtended: {
            ReadByte();
            std::array<std::uint8_t, 10> bytes{};
            Read(bytes.data(), bytes.size());
            return TExtended80::FromBytes(bytes);
        }
        case ValueTag::TagInt64:
            ReadByte();
            return TExtended80::FromInt64(static_cast<std::int64_t>(ReadLittleEndian(8)));
        default:
            return TExtended80::FromInt64(ReadInteger());
    }
}

bool ValueReader::ReadBoolean()
{
    return static_cast<ValueTag>(ReadByte()) == ValueTag::TagTrue;
}

std::size_t ValueReader::ReadLength(std::size_t unitSize)
{
    auto length = static_cast<std::int32_t>(ReadLittleEndian(4));
    // A negative length or one past the end can only come from a damaged file.
    if (length < 0 ||
        static_cast<std::int64_t>(length) * static_cast<std::int64_t>(unitSize) > Remaining()) {
        throw EReadError();
    }
    return static_cast<std::size_t>(length);
}

std::string ValueReader::ReadBytes(std::size_t count)
{
    // Appended piece by piece from the buffer: no zero-filling of what is overwritten at once.
    std::string bytes;
    bytes.reserve(count);
    while (count > 0) {
        if (m_pos == m_end && !Fill()) {
            throw EReadError();
        }
        const std::size_t n = std::min(count, m_end - m_pos);
        bytes.append(reinterpret_cast<const char *>(m_buffer.data() + m_pos), n);
        m_pos += n;
        count -= n;
    }
    return bytes;
}

std::string ValueReader::ReadString()
{
    switch (static_cast<ValueTag>(ReadByte())) {
        case ValueTag::TagString:
            return Windows1252ToUtf8(ReadBytes(ReadLittleEndian(1)));
        case ValueTag::TagLongString:
            return Windows1252ToUtf8(ReadBytes(ReadLength(1)));
        case ValueTag::TagUtf8String:
            return SanitizeUtf8(ReadBytes(ReadLength(1)));
        case ValueTag::TagWideString:
            return Utf16LeToUtf8(ReadBytes(ReadLength(2) * 2));
        default:
            PropertyError();
    }
}

}  // namespace tessary::file
