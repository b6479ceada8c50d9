#include "file/value_reader.h"

#include "file/file_errors.h"
#include "file/stream.h"
#include "file/text_codec.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tessary::file {

namespace {

// Bytes read from the stream at a time.
constexpr std::size_t kFillStep = 256 * 1024;
// Pages made ahead of the reading at a time, and the request that makes them.
constexpr std::size_t kPopulateStep = 2 * 1024 * 1024;
#if defined(MADV_POPULATE_WRITE)
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;  // Linux 5.14
#endif
// From this length on a stream is read by a second thread.
constexpr std::size_t kBackgroundFill = 4 * 1024 * 1024;
// One bit per stretch of 64 bytes: set when the stretch holds a byte beyond ASCII.
constexpr std::size_t kStretch = 64;  // one IsAsciiBlock64 each
constexpr std::uint64_t kDone = std::uint64_t{1} << 63;

}  // namespace

struct ValueReader::Filler
{
    TStream &stream;
    std::shared_ptr<store::TqelByteBlock> block;  // shared: the table may keep it
    // Bytes read so far, with kDone set once the thread has finished; waited on.
    std::atomic<std::uint64_t> progress{0};
    std::atomic<bool> stop{false};                 // the reader goes: no need to read on
    std::exception_ptr error;                      // written before kDone is published
    std::vector<std::atomic<std::uint64_t>> wide;  // the bits of the stretches, 64 to a word
    std::thread thread;

    Filler(TStream &s, std::shared_ptr<store::TqelByteBlock> b)
        : stream(s)
        , block(std::move(b))
        , wide((block->Size() / kStretch + 63) / 64 + 1)
    {}

    void Run() noexcept;
    void Mark(const std::uint8_t *data, std::size_t from, std::size_t to);
};

void ValueReader::Filler::Run() noexcept
{
    auto *data = reinterpret_cast<std::uint8_t *>(block->Data());
    const std::size_t size = block->Size();
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const bool aligned = page > 0 && reinterpret_cast<std::uintptr_t>(data) % page == 0;
    std::size_t filled = 0;
    std::size_t populated = 0;
    try {
        while (filled < size && !stop.load(std::memory_order_relaxed)) {
            if (aligned && filled >= populated) {
                // Making the next stretch's pages in one go is cheaper than a fault for each
                // while reading; an older system refuses, and the reading makes them.
                const std::size_t length = std::min(kPopulateStep, size - populated);
                ::madvise(data + populated, (length + page - 1) / page * page, kPopulateWrite);
                populated += length;
            }
            const std::size_t got = stream.Read(data + filled, std::min(kFillStep, size - filled));
            if (got == 0) {
                break;  // shorter than its size said
            }
            Mark(data, filled, filled + got);
            filled += got;
            progress.store(filled, std::memory_order_release);
            progress.notify_all();
        }
    } catch (...) {
        error = std::current_exception();
    }
    progress.store(filled | kDone, std::memory_order_release);
    progress.notify_all();
}

// Sets the bits of the stretches that hold a byte beyond ASCII among bytes [from, to).
void ValueReader::Filler::Mark(const std::uint8_t *data, std::size_t from, std::size_t to)
{
    std::size_t at = from;
    while (at < to) {
        const std::size_t stretch = at / kStretch;
        const std::size_t end = std::min(to, (stretch + 1) * kStretch);
        const bool wideByte =
            end - at == kStretch
                ? !IsAsciiBlock64(data + at)
                : !IsAscii(std::string_view(reinterpret_cast<const char *>(data + at), end - at));
        if (wideByte) {
            wide[stretch / 64].fetch_or(std::uint64_t{1} << (stretch % 64),
                                        std::memory_order_relaxed);
        }
        at = end;
    }
}

ValueReader::ValueReader(TStream &stream)
    : m_stream(stream)
    , m_block(std::make_shared<store::TqelByteBlock>(
          static_cast<std::size_t>(std::max<std::int64_t>(0, stream.Remaining()))))
    , m_data(reinterpret_cast<std::uint8_t *>(m_block->Data()))
    , m_end(m_block->Size())
{
    if (m_end >= kBackgroundFill) {
        m_filler = std::make_unique<Filler>(stream, m_block);
        Filler &filler = *m_filler;
        try {
            filler.thread = std::thread([&filler] {
                filler.Run();
            });
        } catch (const std::system_error &) {
            m_filler.reset();  // no thread to be had: read as the decoding goes
        }
    }
}

ValueReader::~ValueReader()
{
    if (m_filler) {
        m_filler->stop.store(true, std::memory_order_relaxed);
        m_filler->thread.join();
    }
}

void ValueReader::NeedMore(std::size_t count)
{
    if (count > m_end - m_pos) {
        throw EReadError();
    }
    const std::size_t wanted = m_pos + count;
    if (m_filler) {
        WaitFor(wanted);
        return;
    }
    while (m_filled < wanted) {
        const std::size_t step = std::min(m_end - m_filled, std::max(kFillStep, wanted - m_filled));
        const std::size_t got = m_stream.Read(m_data + m_filled, step);
        if (got == 0) {
            m_end = m_filled;  // shorter than its size said
            throw EReadError();
        }
        m_filled += got;
    }
}

void ValueReader::WaitFor(std::size_t wanted)
{
    Filler &filler = *m_filler;
    for (;;) {
        const std::uint64_t progress = filler.progress.load(std::memory_order_acquire);
        const auto filled = static_cast<std::size_t>(progress & ~kDone);
        if (filled >= wanted) {
            m_filled = filled;
            return;
        }
        if (progress & kDone) {
            m_end = filled;
            if (filler.error) {
                std::rethrow_exception(filler.error);
            }
            throw EReadError();
        }
        filler.progress.wait(progress, std::memory_order_acquire);
    }
}

bool ValueReader::AsciiInBlock(std::string_view bytes) const
{
    if (!m_filler || bytes.size() < 2 * kStretch) {
        return IsAscii(bytes);  // short: looking is as quick as asking
    }
    // The stretches wholly inside the text answer for their bytes; the text's bytes in the
    // stretches it shares with what lies around it are looked at.
    const auto start =
        static_cast<std::size_t>(reinterpret_cast<const std::uint8_t *>(bytes.data()) - m_data);
    const std::size_t stop = start + bytes.size();
    const std::size_t first = (start + kStretch - 1) / kStretch;  // the first one wholly inside
    const std::size_t last = stop / kStretch;                     // one past the last
    if (!IsAscii(bytes.substr(0, first * kStretch - start)) ||
        !IsAscii(bytes.substr(last * kStretch - start))) {
        return false;
    }
    for (std::size_t stretch = first; stretch < last;) {
        const std::size_t upTo = std::min(last, (stretch | 63) + 1);
        const auto shift = static_cast<unsigned>(stretch % 64);
        const auto count = static_cast<unsigned>(upTo - stretch);
        const std::uint64_t mask =
            (count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1) << shift;
        if (m_filler->wide[stretch / 64].load(std::memory_order_relaxed) & mask) {
            return false;
        }
        stretch = upTo;
    }
    return true;
}

void ValueReader::Read(void *bytes, std::size_t count)
{
    Need(count);
    std::memcpy(bytes, m_data + m_pos, count);
    m_pos += count;
}

ValueTag ValueReader::NextTag()
{
    Need(1);
    return static_cast<ValueTag>(m_data[m_pos]);
}

void ValueReader::PropertyError() const
{
    throw EFilerError(kInvalidPropertyValue);
}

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
            bytes = ReadBytes(ReadLittleEndian(1));
            break;
        case ValueTag::TagLongString:
            bytes = ReadBytes(ReadLength(1));
            break;
        case ValueTag::TagUtf8String:
            bytes = ReadBytes(ReadLength(1));
            if (AsciiInBlock(bytes) || IsWellFormedUtf8(bytes)) {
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
    if (AsciiInBlock(bytes)) {
        return bytes;
    }
    converted = Windows1252ToUtf8(bytes);
    return converted;
}

std::string ValueReader::ReadString()
{
    std::string converted;
    const std::string_view text = ReadStringView(converted);
    if (InBlock(text)) {
        return std::string(text);
    }
    return converted;
}

}  // namespace tessary::file
