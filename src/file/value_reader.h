// ValueReader: decodes tagged values from a stream. The rest of the stream goes into one block,
// so that texts can be handed out as views of it instead of copies; it is read step by step as
// the decoding reaches it. Every length read from the stream is checked against the bytes that
// remain before anything is allocated, so a damaged file fails with "Stream read error" instead of
// exhausting memory.
#pragma once

#include "file/extended.h"
#include "file/stream_layout.h"
#include "store/text_blocks.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tessary::file {

class TStream;

class ValueReader
{
public:
    // Reads the stream from its position to its end, as far as the decoding goes; EReadError
    // when the stream fails.
    explicit ValueReader(TStream &stream);
    ValueReader(const ValueReader &) = delete;
    ValueReader &operator=(const ValueReader &) = delete;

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
    bool ReadBoolean() { return static_cast<ValueTag>(ReadByte()) == ValueTag::TagTrue; }

    // TagString and TagLongString as Windows-1252, TagUtf8String as UTF-8 (ill-formed sequences
    // replaced), TagWideString as UTF-16; the result is UTF-8.
    std::string ReadString();
    // The same without a copy where the stored bytes are already what ReadString gives (ASCII,
    // or well-formed UTF-8): then the view lies in the reader's block (see InBlock). Otherwise
    // the converted text is put in `converted` and the view shows that.
    std::string_view ReadStringView(std::string &converted);

    // True when `text` is a view of the reader's block.
    bool InBlock(std::string_view text) const
    {
        const auto *at = reinterpret_cast<const std::uint8_t *>(text.data());
        return at >= m_data && at < m_data + m_end;
    }

    // The block that the views point into, to be kept as long as they are used.
    std::shared_ptr<store::TqelByteBlock> Block() const { return m_block; }

    // Reads `count` raw bytes.
    void Read(void *bytes, std::size_t count);

    // Bytes not read yet.
    std::int64_t Remaining() const { return static_cast<std::int64_t>(m_end - m_pos); }

private:
    std::uint8_t ReadByte()
    {
        if (m_pos == m_filled) {
            NeedMore(1);
        }
        return m_data[m_pos++];
    }

    // Makes sure `count` bytes from the position are in the block; EReadError when the stream
    // ends first.
    void Need(std::size_t count)
    {
        if (count > m_filled - m_pos) {
            NeedMore(count);
        }
    }

    void NeedMore(std::size_t count);
    std::uint64_t ReadLittleEndian(int bytes);
    // Reads a 32-bit length and checks it against the remaining bytes (each unit `unitSize`).
    std::size_t ReadLength(std::size_t unitSize);
    std::string_view ReadBytes(std::size_t count);
    [[noreturn]] void PropertyError() const;

    TStream &m_stream;
    std::shared_ptr<store::TqelByteBlock> m_block;
    std::uint8_t *m_data = nullptr;  // where the stream's bytes start in the block
    std::size_t m_pos = 0;
    std::size_t m_filled = 0;  // bytes read from the stream so far
    std::size_t m_end = 0;     // bytes the stream holds; less once it turned out shorter
};

}  // namespace tessary::file
