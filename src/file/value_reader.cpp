/*
 * Decodes tagged values out of one byte block that holds the rest of the stream. For a file stream
 * with a handle, MapFile is given the whole file, m_data points `start` bytes into it and every
 * byte counts as filled at once; any other stream gets a block of Remaining() bytes that NeedMore
 * fills from the stream as reads reach it. m_pos, m_filled and m_end keep m_pos <= m_filled <=
 * m_end, and every read goes through Need or ReadByte before touching m_data. Texts come back as
 * views into the block, or as converted copies.
 */
#include "file/value_reader.h"

#include "file/file_errors.h"
#include "file/stream.h"
#include "file/text_codec.h"

#include <algorithm>
#include <cstring>

namespace tessary::file {

namespace {

// Bytes read from the stream at a time.
constexpr std::size_t kFillStep = 256 * 1024;

}  // namespace

ValueReader::ValueReader(TStream &stream)
    : m_stream(stream)
{
    // A file is mapped rather than read: its bytes are then the system's cached copy, with no
    // fresh memory to clear and fill (a card file's notes are most of its bytes and stay where
    // they are for as long as the cards point at them).
    if (auto *file = dynamic_cast<TFileStream *>(&stream); file && file->Handle() >= 0) {
        const std::int64_t start = stream.Position();
        const std::int64_t size = stream.Size();
        // A start past the end, or nothing left to read, skips mapping; the allocated path then
        // sizes its block from Remaining(), clamped at zero.
        if (start >= 0 && size > start) {
            m_block = store::TqelByteBlock::MapFile(file->Handle(), static_cast<std::size_t>(size));
        }
        if (m_block) {
            m_data = reinterpret_cast<std::uint8_t *>(m_block->Data()) + start;
            m_end = static_cast<std::size_t>(size - start);
            m_filled = m_end;
            // The stream is moved to its end, as if the mapped bytes had been read from it.
            stream.SetPosition(size);
            return;
        }
    }
    // m_filled stays 0 here, so nothing is read until the first Need.
    m_block = std::make_shared<store::TqelByteBlock>(
        static_cast<std::size_t>(std::max<std::int64_t>(0, stream.Remaining())));
    m_data = reinterpret_cast<std::uint8_t *>(m_block->Data());
    m_end = m_block->Size();
}

void ValueReader::NeedMore(std::size_t count)
{
    // A count that the stream cannot hold fails before any byte is read, so an oversized length
    // never triggers a read.
    if (count > m_end - m_pos) {
        throw EReadError();
    }
    const std::size_t wanted = m_pos + count;
    while (m_filled < wanted) {
        // Each read takes at least kFillStep bytes but never more than the block has left: with
        // m_filled 0, wanted 10 and m_end 1,000,000, step is 262,144; with wanted 300,000, step is
        // 300,000.
        const std::size_t step = std::min(m_end - m_filled, std::max(kFillStep, wanted - m_filled));
        const std::size_t got = m_stream.Read(m_data + m_filled, step);
        if (got == 0) {
            // Shrinking m_end makes Remaining() and later length checks use the stream's real
            // length.
            m_end = m_filled;  // shorter than its size said
            throw EReadError();
        }
        m_filled += got;
    }
}

void ValueReader::Read(void *bytes, std::size_t count)
{
    Need(count);
    std::memcpy(bytes, m_data + m_pos, count);
    m_pos += count;
}

// Only peeks: m_pos stays on the tag, so the caller's next read still sees it.
ValueTag ValueReader::NextTag()
{
    Need(1);
    return static_cast<ValueTag>(m_data[m_pos]);
}

void ValueReader::PropertyError() const
{
    throw EFilerError(kInvalidPropertyValue);
}

// Bytes are taken from the last one down, so the payload 34 12 gives 0x1234; `bytes` is at most 8.
std::uint64_t ValueReader::ReadLittleEndian(int bytes)
{
    Need(static_cast<std::size_t>(bytes));
    const std::uint8_t *in = m_data + m_pos;
    m_pos += static_cast<std::size_t>(bytes);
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

// The tag byte is consumed even when it fits no case. The narrowing casts sign-extend, so a
// TagInt8 payload of 0xFF gives -1; PropertyError never returns, so no return is needed after the
// switch.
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
    // The tag is only peeked, so the default branch can leave it for ReadInteger to read and
    // check.
    switch (NextTag()) {
        case ValueTag::TagExtended: {
            ReadByte();
            std::array<std::uint8_t, 10> bytes{};
            Need(bytes.size());
            std::copy_n(m_data + m_pos, bytes.size(), bytes.begin());
            m_pos += bytes.size();
            return TExtended80::FromBytes(bytes);
        }
        case ValueTag::TagInt64:
            ReadByte();
            return TExtended80::FromInt64(static_cast<std::int64_t>(ReadLittleEndian(8)));
        default:
            return TExtended80::FromInt64(ReadInteger());
    }
}

// A 32-bit value with its top bit set turns negative through the cast and is rejected. With length
// 1000, unitSize 2 and 1500 bytes remaining, 2000 > 1500 throws.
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

// The view points into the block and is valid only while the block lives (see Block()).
std::string_view ValueReader::ReadBytes(std::size_t count)
{
    Need(count);
    const std::string_view bytes(reinterpret_cast<const char *>(m_data + m_pos), count);
    m_pos += count;
    return bytes;
}

std::string_view ValueReader::ReadStringView(std::string &converted)
{
    std::string_view bytes;
    switch (static_cast<ValueTag>(ReadByte())) {
        case ValueTag::TagString:
            // The short form has a one-byte length, 0 to 255.
            bytes = ReadBytes(ReadLittleEndian(1));
            break;
        case ValueTag::TagLongString:
            bytes = ReadBytes(ReadLength(1));
            break;
        case ValueTag::TagUtf8String:
            bytes = ReadBytes(ReadLength(1));
            // UTF-8 that needs no repair is handed out as a view, with no copy.
            if (IsAscii(bytes) || IsWellFormedUtf8(bytes)) {
                return bytes;
            }
            converted = SanitizeUtf8(bytes);
            return converted;
        case ValueTag::TagWideString:
            converted = Utf16LeToUtf8(ReadBytes(ReadLength(2) * 2));
            return converted;
        default:
            PropertyError();
    }
    // Windows-1252 agrees with ASCII on bytes below 128, so ASCII bytes need no conversion.
    if (IsAscii(bytes)) {
        return bytes;
    }
    converted = Windows1252ToUtf8(bytes);
    return converted;
}

std::string ValueReader::ReadString()
{
    std::string converted;
    const std::string_view text = ReadStringView(converted);
    // A view into the block must be copied out; otherwise the text already lives in `converted`,
    // which is returned.
    if (InBlock(text)) {
        return std::string(text);
    }
    return converted;
}

}  // namespace tessary::file
