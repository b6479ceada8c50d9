// The value encoding below the format: integers, the 80-bit float, text and its code pages, and
// the reader's answers to tags and lengths that do not fit.
#include "file_test_util.h"

#include "file/extended.h"
#include "file/file_errors.h"
#include "file/text_codec.h"
#include "file/value_reader.h"
#include "file/value_writer.h"
#include "store/filter/utf8.h"
#include "store/text.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace tessary::file {
namespace {

using testing::Bytes;
using testing::Hex;

template <typename Write>
std::string Encode(Write write, std::size_t bufferSize = 16384)
{
    TMemoryStream stream;
    ValueWriter writer(stream, bufferSize);
    write(writer);
    writer.FlushBuffer();
    return stream.Data();
}

std::string ReaderError(const std::string &bytes, void (*read)(ValueReader &))
{
    TMemoryStream stream(bytes);
    ValueReader reader(stream);
    try {
        read(reader);
    } catch (const EStreamError &e) {
        return e.what();
    }
    return {};
}

TEST(ValueWriterTest, IntegersTakeTheSmallestTag)
{
    static const struct
    {
        std::int32_t value;
        const char *hex;
    } kCases[] = {
        {0, "02 00"},
        {127, "02 7f"},
        {-128, "02 80"},
        {128, "03 80 00"},
        {-129, "03 7f ff"},
        {32767, "03 ff 7f"},
        {-32768, "03 00 80"},
        {32768, "04 00 80 00 00"},
        {-32769, "04 ff 7f ff ff"},
        {std::numeric_limits<std::int32_t>::min(), "04 00 00 00 80"},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.value);
        std::string bytes = Encode([&](ValueWriter &w) {
            w.WriteInteger(c.value);
        });
        EXPECT_EQ(Hex(bytes), c.hex);
        TMemoryStream stream(bytes);
        EXPECT_EQ(ValueReader(stream).ReadInteger(), c.value);
    }
}

TEST(ValueWriterTest, TextTagsFollowLengthAndAscii)
{
    static const struct
    {
        std::string text;
        std::string head;  // tag and length
    } kCases[] = {
        {"", "06 00"},
        {std::string(50, 'N'), "06 32"},
        {std::string(255, 'm'), "06 ff"},
        {std::string(256, 'm'), "0c 00 01 00 00"},
        {"\xC3\xA9", "14 02 00 00 00"},  // one e acute, short or not
        {"x" + std::string(300, 'y') + "\xE2\x82\xAC", "14 30 01 00 00"},  // euro sign
    };

    // A text that fits in the rest of the buffer is put in another way than one that does not:
    // after 7 bytes of a 16-byte buffer, only the empty text and the e acute fit.
    for (const std::size_t bufferSize : {16384, 16}) {
        for (const auto &c : kCases) {
            SCOPED_TRACE(c.head + " buffer " + std::to_string(bufferSize));
            std::string bytes = Encode(
                [&](ValueWriter &w) {
                    w.WriteString("before");
                    w.WriteString(c.text);
                },
                bufferSize);
            ASSERT_EQ(Hex(bytes.substr(0, 7)), "06 06 62 65 66 6f 72");
            bytes.erase(0, 8);
            std::string head = Bytes(c.head);
            EXPECT_EQ(Hex(bytes.substr(0, head.size())), c.head);
            EXPECT_EQ(bytes.substr(head.size()), c.text);
            TMemoryStream stream(bytes);
            EXPECT_EQ(ValueReader(stream).ReadString(), c.text);
        }
    }
}

TEST(ValueWriterTest, OutputReachesTheStreamInBufferSizedPieces)
{
    TMemoryStream stream;
    ValueWriter writer(stream, 16384);
    writer.WriteString(std::string(20000, 'x'));
    EXPECT_EQ(stream.Size(), 16384);
    EXPECT_EQ(writer.Buffered(), 20005u - 16384u);
    writer.FlushBuffer();
    EXPECT_EQ(stream.Size(), 20005);
}

TEST(ValueWriterTest, AStreamThatRefusesBytesIsAWriteError)
{
    TMemoryStream stream;
    stream.SetWriteLimit(100);
    ValueWriter writer(stream, 16384);
    writer.WriteString(std::string(200, 'x'));
    try {
        writer.FlushBuffer();
        FAIL() << "no error";
    } catch (const EWriteError &e) {
        EXPECT_STREQ(e.what(), "Stream write error");
    }
}

TEST(ExtendedTest, DoublesWidenExactlyAndComeBack)
{
    static const struct
    {
        double value;
        const char *hex;
    } kCases[] = {
        {1.0, "00 00 00 00 00 00 00 80 ff 3f"},
        {39983.5, "00 00 00 00 00 80 2f 9c 0e 40"},
        {-2.0, "00 00 00 00 00 00 00 80 00 c0"},
        {0.0, "00 00 00 00 00 00 00 00 00 00"},
        {-0.0, "00 00 00 00 00 00 00 00 00 80"},
        {0.1, "00 d0 cc cc cc cc cc cc fb 3f"},
        {std::numeric_limits<double>::denorm_min(), "00 00 00 00 00 00 00 80 cd 3b"},
        {std::numeric_limits<double>::max(), "00 f8 ff ff ff ff ff ff fe 43"},
        {std::numeric_limits<double>::infinity(), "00 00 00 00 00 00 00 80 ff 7f"},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.value);
        auto bytes = TExtended80::FromDouble(c.value).ToBytes();
        std::string raw(bytes.begin(), bytes.end());
        EXPECT_EQ(Hex(raw), c.hex);
        double back = TExtended80::FromBytes(bytes).ToDouble();
        EXPECT_EQ(back, c.value);
        EXPECT_EQ(std::signbit(back), std::signbit(c.value));
    }
}

TEST(ExtendedTest, ReadingRoundsToTheNearestDoubleTiesToEven)
{
    auto fromParts = [](std::uint64_t significand, std::uint16_t signExponent) {
        TExtended80 e;
        e.Significand = significand;
        e.SignExponent = signExponent;
        return e.ToDouble();
    };
    const std::uint64_t one = std::uint64_t{1} << 63;
    const double ulp = std::ldexp(1.0, -52);
    // 1 + half an ulp is a tie: stays at 1 (even); a hair above rounds up.
    EXPECT_EQ(fromParts(one | 0x400, 0x3FFF), 1.0);
    EXPECT_EQ(fromParts(one | 0x401, 0x3FFF), 1.0 + ulp);
    // 1 + 1.5 ulp is a tie between 1+ulp (odd) and 1+2ulp (even).
    EXPECT_EQ(fromParts(one | 0xC00, 0x3FFF), 1.0 + 2 * ulp);
    // Too large for a double; too small even for a subnormal; NaN.
    EXPECT_TRUE(std::isinf(fromParts(one, 0x3FFF + 1024)));
    EXPECT_EQ(fromParts(one, 0x3FFF - 1080), 0.0);
    EXPECT_TRUE(std::isnan(fromParts(one | 1, 0x7FFF)));
    // Subnormal results round at their own precision: 1.5 * 2^-1074 is a tie, goes to 2^-1073.
    EXPECT_EQ(fromParts(one | (one >> 1), 0x3FFF - 1074), std::ldexp(1.0, -1073));
    // A denormal extended (exponent field 0) is far below any double.
    EXPECT_EQ(fromParts(one, 0), 0.0);
    // Rounding up carries into the next power of two, and past the largest double to infinity.
    EXPECT_EQ(fromParts(~std::uint64_t{0}, 0x3FFF), 2.0);
    EXPECT_EQ(fromParts(~std::uint64_t{0}, 0xBFFF), -2.0);
    EXPECT_TRUE(std::isinf(fromParts(~std::uint64_t{0}, 0x3FFF + 1023)));
#if LDBL_MANT_DIG == 64 && defined(__x86_64__)
    // Where long double is this very format, the processor's own conversion is the judge.
    std::mt19937_64 random(12345);
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t significand = random() | one;
        const auto signExponent =
            static_cast<std::uint16_t>((random() & 0x8000) | (0x3FFF - 1100 + random() % 2200));
        long double wide = 0;
        std::memcpy(&wide, &significand, 8);
        std::memcpy(reinterpret_cast<char *>(&wide) + 8, &signExponent, 2);
        const double expected = static_cast<double>(wide);
        const double got = fromParts(significand, signExponent);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
            << std::hex << significand << " " << signExponent;
    }
#endif
}

TEST(ExtendedTest, Int64ConvertsExactly)
{
    for (std::int64_t v : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1} << 62,
                           std::numeric_limits<std::int64_t>::min()}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(TExtended80::FromInt64(v).ToDouble(), static_cast<double>(v));
    }
    // 2^53 + 1 is not a double: the extended value holds it, the double rounds to even.
    TExtended80 e = TExtended80::FromInt64((std::int64_t{1} << 53) + 1);
    EXPECT_EQ(e.Significand, (std::uint64_t{1} << 63) | (std::uint64_t{1} << 10));
    EXPECT_EQ(e.ToDouble(), std::ldexp(1.0, 53));
}

TEST(TextCodecTest, ConversionsToUtf8)
{
    static const struct
    {
        const char *name;
        std::string (*convert)(std::string_view);
        std::string in;
        std::string out;
    } kCases[] = {
        {"1252 ascii", Windows1252ToUtf8, "Line 1\r\n", "Line 1\r\n"},
        {"1252 e acute", Windows1252ToUtf8, "Andr\xE9", "Andr\xC3\xA9"},
        {"1252 euro", Windows1252ToUtf8, "\x80", "\xE2\x82\xAC"},
        {"1252 curly quote", Windows1252ToUtf8, "O\x92", "O\xE2\x80\x99"},
        {"1252 undefined", Windows1252ToUtf8, "\x81", "\xEF\xBF\xBD"},
        {"1252 y diaeresis", Windows1252ToUtf8, "\xFF", "\xC3\xBF"},
        {"utf8 valid", SanitizeUtf8, "\xF0\x9F\x93\x87 ok", "\xF0\x9F\x93\x87 ok"},
        {"utf8 stray byte", SanitizeUtf8, "a\xE9z", "a\xEF\xBF\xBDz"},
        {"utf8 cut sequence", SanitizeUtf8, "a\xE2\x82", "a\xEF\xBF\xBD"},
        {"utf16 bmp", Utf16LeToUtf8, std::string("A\0\xE9\0", 4), "A\xC3\xA9"},
        {"utf16 pair", Utf16LeToUtf8, "\x3D\xD8\xC7\xDC", "\xF0\x9F\x93\x87"},
        {"utf16 lone surrogate", Utf16LeToUtf8,
         std::string("\x3D\xD8"
                     "A\0",
                     4),
         "\xEF\xBF\xBD"
         "A"},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.convert(c.in), c.out);
    }
}

TEST(TextCodecTest, EveryReaderOfUtf8AgreesOnIllFormedSequences)
{
    // What a load repairs (one U+FFFD per maximal subpart), what the table counts as characters
    // (every ill-formed byte one), and what the filter reads must all come from the same reading.
    static const struct
    {
        const char *name;
        std::string in;
        std::string repaired;
        std::size_t characters;
    } kCases[] = {
        {"ascii", "abc", "abc", 3},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\x87",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\x87", 3},
        {"lone continuation", "a\x80z", "a\xEF\xBF\xBDz", 3},
        {"bytes that start nothing", "\xFF\xC0\xC1", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},
        {"overlong three bytes", "\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},
        {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},
        {"past U+10FFFF", "\xF4\x90\x80\x80",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 4},
        {"cut three-byte sequence", "\xE2\x82z", "\xEF\xBF\xBDz", 3},
        {"cut four-byte sequence at the end", "a\xF0\x9F\x93", "a\xEF\xBF\xBD", 4},
        {"cut sequence before a lead byte", "\xF0\x9F\xC3\xA9", "\xEF\xBF\xBD\xC3\xA9", 3},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SanitizeUtf8(std::string_view(c.in)), c.repaired);
        EXPECT_EQ(IsWellFormedUtf8(c.in), c.in == c.repaired);
        EXPECT_EQ(store::Utf8Length(c.in), c.characters);
        EXPECT_EQ(store::filter::CharCount(c.in), c.characters);
        EXPECT_EQ(store::Utf8PrefixBytes(c.in, c.characters - 1),
                  store::filter::PrefixBytes(c.in, c.characters - 1));
    }
}

TEST(TextCodecTest, ABytePastAsciiIsFoundAtEveryPlace)
{
    // The test reads short texts by their two ends and long ones in steps of 64 and 16: a wide
    // byte at any place of any length up to a few steps must be seen, by the copying test too.
    for (std::size_t length = 0; length <= 200; ++length) {
        SCOPED_TRACE(length);
        // Bytes around the text that are not the text's: a test reading past either end fails.
        std::string around(length + 32, '\xE9');
        for (std::size_t i = 0; i < length; ++i) {
            around[16 + i] = static_cast<char>('a' + i % 26);
        }
        const std::string_view text(around.data() + 16, length);
        std::string copy(length, '\0');
        EXPECT_TRUE(IsAscii(text));
        EXPECT_TRUE(CopyIsAscii(copy.data(), text));
        EXPECT_EQ(copy, text);
        for (std::size_t at = 0; at < length; ++at) {
            for (const char wide : {'\x80', '\xFF'}) {
                std::string bytes(text);
                bytes[at] = wide;
                ASSERT_FALSE(IsAscii(bytes)) << "at " << at;
                ASSERT_FALSE(CopyIsAscii(copy.data(), bytes)) << "at " << at;
                ASSERT_EQ(copy, bytes);
            }
        }
    }
}

TEST(ValueReaderTest, TextOfEveryTagArrivesAsUtf8)
{
    static const struct
    {
        const char *hex;
        std::string text;
    } kCases[] = {
        {"06 04 41 6e 64 e9", "And\xC3\xA9"},              // Windows-1252
        {"0c 02 00 00 00 e9 80", "\xC3\xA9\xE2\x82\xAC"},  // Windows-1252, long form
        {"14 02 00 00 00 c3 a9", "\xC3\xA9"},              // UTF-8
        {"12 02 00 00 00 41 00 e9 00", "A\xC3\xA9"},       // UTF-16
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.hex);
        TMemoryStream stream(Bytes(c.hex));
        EXPECT_EQ(ValueReader(stream).ReadString(), c.text);
    }
}

TEST(ValueReaderTest, FloatsAcceptExtendedInt64AndIntegers)
{
    static const struct
    {
        const char *hex;
        double value;
    } kCases[] = {
        {"05 00 00 00 00 00 80 2f 9c 0e 40", 39983.5},
        {"13 2f 9c 00 00 00 00 00 00", 39983.0},
        {"02 ff", -1.0},
        {"04 00 00 00 80", -2147483648.0},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.hex);
        TMemoryStream stream(Bytes(c.hex));
        EXPECT_EQ(ValueReader(stream).ReadFloat().ToDouble(), c.value);
    }
}

TEST(ValueReaderTest, BooleanIsTrueOnlyForTagTrue)
{
    TMemoryStream stream(Bytes("09 08 00 06 ff"));
    ValueReader reader(stream);
    EXPECT_TRUE(reader.ReadBoolean());
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(reader.ReadBoolean());
    }
}

TEST(ValueReaderTest, WrongTagsAndShortStreamsFail)
{
    auto integer = [](ValueReader &r) {
        r.ReadInteger();
    };
    auto text = [](ValueReader &r) {
        r.ReadString();
    };
    auto real = [](ValueReader &r) {
        r.ReadFloat();
    };
    auto listBegin = [](ValueReader &r) {
        r.ReadListBegin();
    };
    auto listEnd = [](ValueReader &r) {
        r.ReadListEnd();
    };

    static const struct
    {
        const char *name;
        const char *hex;
        void (*read)(ValueReader &);
        const char *message;
    } kCases[] = {
        {"int64 as integer", "13 01 00 00 00 00 00 00 00", integer, "Invalid property value"},
        {"text as integer", "06 00", integer, "Invalid property value"},
        {"integer as text", "02 01", text, "Invalid property value"},
        {"boolean as float", "09", real, "Invalid property value"},
        {"list end as list start", "00", listBegin, "Invalid property value"},
        {"list start as list end", "01", listEnd, "Invalid property value"},
        {"empty stream", "", integer, "Stream read error"},
        {"cut integer", "04 01 02", integer, "Stream read error"},
        {"cut extended", "05 00 00", real, "Stream read error"},
        {"cut text", "06 05 41 42", text, "Stream read error"},
        // Lengths are checked against what is left before anything is allocated.
        {"2 GB long string", "0c ff ff ff 7f 41", text, "Stream read error"},
        {"2 GB utf-8 string", "14 00 00 00 80 41", text, "Stream read error"},
        {"1 G wide string", "12 00 00 00 40 41 00", text, "Stream read error"},
        {"negative length", "0c ff ff ff ff", text, "Stream read error"},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReaderError(Bytes(c.hex), c.read), c.message);
    }
}

// A stream that says it is longer than it is, or fails after `failAt` bytes.
class ShortStream : public TMemoryStream
{
public:
    ShortStream(std::string bytes, std::int64_t claimed, std::size_t failAt)
        : TMemoryStream(std::move(bytes))
        , m_claimed(claimed)
        , m_failAt(failAt)
    {}

    std::int64_t Size() const override { return m_claimed; }

    std::size_t Read(void *buffer, std::size_t count) override
    {
        if (static_cast<std::size_t>(Position()) + count > m_failAt) {
            throw EReadError();
        }
        return TMemoryStream::Read(buffer, count);
    }

private:
    std::int64_t m_claimed;
    std::size_t m_failAt;
};

// Streams of several megabytes are read into the block by a second thread, which marks the
// stretches holding bytes beyond ASCII: texts that share a stretch with such a byte, or hold
// one near a stretch's edge, must come out as from a short stream.
TEST(ValueReaderTest, LongStreamsGiveTheSameTexts)
{
    // Windows-1252 texts, well-formed UTF-8 and ill-formed UTF-8, with their wide bytes all
    // along the stretches; each with what reading it must give and whether that is a view.
    struct Written
    {
        std::string expected;
        bool view;
    };

    std::vector<Written> texts;
    std::string bytes;
    for (int i = 0; bytes.size() < (5u << 20); ++i) {
        std::string text(static_cast<std::size_t>(i % 150 + 1), static_cast<char>('a' + i % 26));
        const bool wide = i % 5 == 0;
        const auto at = static_cast<std::size_t>(i) % text.size();
        switch (i % 3) {
            case 0:  // Windows-1252
                if (wide) {
                    text[at] = '\xE9';
                }
                bytes += static_cast<char>(ValueTag::TagString);
                bytes += static_cast<char>(text.size());
                texts.push_back({wide ? Windows1252ToUtf8(text) : text, !wide});
                break;
            case 1:  // UTF-8, well-formed
                if (wide) {
                    text.replace(at, 1, "\xC3\xA9");
                }
                bytes += static_cast<char>(ValueTag::TagUtf8String);
                bytes += static_cast<char>(text.size());
                bytes.append(3, '\0');
                texts.push_back({text, true});
                break;
            default:  // UTF-8 with a lone continuation byte
                if (wide) {
                    text[at] = '\xA9';
                }
                bytes += static_cast<char>(ValueTag::TagUtf8String);
                bytes += static_cast<char>(text.size());
                bytes.append(3, '\0');
                texts.push_back({wide ? SanitizeUtf8(text) : text, !wide});
                break;
        }
        bytes += text;
    }
    ASSERT_GT(bytes.size(), 4u << 20) << "long enough for the reading thread";
    TMemoryStream stream(bytes);
    ValueReader reader(stream);
    std::string converted;
    for (const Written &written : texts) {
        const std::string_view text = reader.ReadStringView(converted);
        ASSERT_EQ(std::string(text), written.expected);
        ASSERT_EQ(reader.InBlock(text), written.view);
    }
    EXPECT_EQ(reader.Remaining(), 0);

    // The stream ends before its size, or fails: the decoding gets the error, not a hang.
    ShortStream cut(bytes.substr(0, 3u << 20), static_cast<std::int64_t>(bytes.size()),
                    bytes.size());
    ShortStream failing(bytes, static_cast<std::int64_t>(bytes.size()), 5u << 20);
    for (TStream *broken : {static_cast<TStream *>(&cut), static_cast<TStream *>(&failing)}) {
        ValueReader r(*broken);
        EXPECT_THROW(
            {
                for (;;) {
                    r.ReadStringView(converted);
                }
            },
            EReadError);
    }
    // Left before the thread is through: the reader stops it.
    TMemoryStream again(bytes);
    ValueReader early(again);
    EXPECT_EQ(early.ReadString(), texts[0].expected);
}

}  // namespace
}  // namespace tessary::file
