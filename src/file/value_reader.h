// ValueReader: decodes tagged values from a stream through a buffer of BufferSize bytes.
// Every length read from the stream is checked against the bytes that remain before anything is
// allocated, so a damaged file fails with "Stream read error" instead of exhausting memory.
#pragma once

#include "file/extended.h"
#include "file/stream_layout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessary::file {

class TStream;

class ValueReader
{
public:
    ValueReader(TStream &stream, std::size_t bufferSize);

    // The next tag, not consumed. EReadError at the end of the stream.
    ValueTag NextTag();

    bool EndOfList() { return NextTag() == ValueTag::TagEndOfList; }

    // Each of these throws EFilerError "Invalid property value" for a tag that does not fit and
    // EReadError "Stream read error" when the stream ends first.
    void ReadListBegin();
    void ReadListEnd();
    // TagInt8, TagInt16 or TagInt32, sign-extended.
    std::int32_t ReadInteger();
    // TagExtended; else TagInt64 or an integer tag, converted exactly.
    TExtended80 ReadFloat();
    // Any one byte: true only for TagTrue.
    bool ReadBoolean();
    // TagString and TagLongString as Windows-1252, TagUtf8String as UTF-8 (ill-formed sequences
    // replaced), TagWideString as UTF-16; the result is UTF-8.
    std::string ReadString();
    // Reads `count` raw bytes.
    void Read(void *bytes, std::size_t count);

    // Bytes not read yet: what the buffer holds plus what the stream still has. The stream's
    // size and position are taken once, when the reader is made; only the reader moves it.
    std::int64_t Remaining() const;

private:
    std::uint8_t ReadByte();
    std::uint64_t ReadLittleEndian(int bytes);
    // Reads a 32-bit length and checks it against the remaining bytes (each unit `unitSize`).
    std::size_t ReadLength(std::size_t unitSize);
    std::string ReadBytes(std::size_t count);
    [[noreturn]] void PropertyError() const;
    bool Fill();

    TStream &m_stream;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    std::int64_t m_streamRemaining = 0;  // bytes the stream holds after the buffer's
};

}  // namespace tessary::file
