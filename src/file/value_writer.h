// ValueWriter: encodes tagged values into a stream through a buffer of BufferSize bytes. A full
// buffer goes to the stream at once; the rest goes when FlushBuffer runs.
#pragma once

#include "file/stream_layout.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::file {

class TStream;

class ValueWriter
{
public:
    ValueWriter(TStream &stream, std::size_t bufferSize);

    void WriteListBegin() { WriteTag(ValueTag::TagList); }

    void WriteListEnd() { WriteTag(ValueTag::TagEndOfList); }

    // The smallest of TagInt8, TagInt16 and TagInt32 that holds the value.
    void WriteInteger(std::int32_t value);

    void WriteBoolean(bool value) { WriteTag(value ? ValueTag::TagTrue : ValueTag::TagFalse); }

    // Always TagExtended, widened exactly.
    void WriteFloat(double value);
    // 7-bit ASCII as TagString (up to 255 bytes) or TagLongString; any other text as
    // TagUtf8String, its bytes as they are. Throws EWriteError for text past 2 GB.
    void WriteString(std::string_view text);
    void WriteSignature();

    void WriteTag(ValueTag tag) { WriteByte(static_cast<std::uint8_t>(tag)); }

    void Write(const void *bytes, std::size_t count);

    // Hands the buffered bytes to the stream; throws EWriteError when it takes fewer.
    void FlushBuffer();

    std::size_t Buffered() const { return m_used; }

private:
    void WriteByte(std::uint8_t byte) { Write(&byte, 1); }

    void WriteLittleEndian(std::uint64_t value, int bytes);

    TStream &m_stream;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_used = 0;
};

}  // namespace tessary::file
