#include "file/extended.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace tessary::file {

namespace {

constexpr std::uint16_t kSignBit = 0x8000;
constexpr std::uint16_t kMaxExponent = 0x7FFF;
constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;

// A normalised magnitude: significand with its top bit set, value = significand * 2^(exp - 63).
TExtended80 Normalised(bool negative, std::uint64_t magnitude, int exponent)
{
    TExtended80 result;
    if (magnitude == 0) {
        result.SignExponent = negative ? kSignBit : 0;
        return result;
    }
    int shift = std::countl_zero(magnitude);
    result.Significand = magnitude << shift;
    int biased = exponent - shift + TExtended80::kBias;
    result.SignExponent = static_cast<std::uint16_t>(biased) | (negative ? kSignBit : 0);
    return result;
}

}  // namespace

TExtended80 TExtended80::FromDouble(double value)
{
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    bool negative = (bits >> 63) != 0;
    int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    TExtended80 result;
    std::uint16_t sign = negative ? kSignBit : 0;
    if (exponent == 0x7FF) {
        // Infinity keeps a bare integer bit; a NaN keeps its payload and is made quiet.
        result.Significand = kIntegerBit | (fraction << 11);
        if (fraction != 0) {
            result.Significand |= std::uint64_t{1} << 62;
        }
        result.SignExponent = kMaxExponent | sign;
        return result;
    }
    if (exponent == 0) {
        // Zero or subnormal: value = fraction * 2^-1074, normal in the wider exponent range.
        return Normalised(negative, fraction, -1074 + 63);
    }
    result.Significand = kIntegerBit | (fraction << 11);
    result.SignExponent = static_cast<std::uint16_t>(exponent - 1023 + kBias) | sign;
    return result;
}

TExtended80 TExtended80::FromInt64(std::int64_t value)
{
    bool negative = value < 0;
    std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    return Normalised(negative, magnitude, 63);
}

TExtended80 TExtended80::FromBytes(const std::array<std::uint8_t, 10> &bytes)
{
    TExtended80 result;
    for (int i = 7; i >= 0; --i) {
        result.Significand = (result.Significand << 8) | bytes[static_cast<std::size_t>(i)];
    }
    result.SignExponent = static_cast<std::uint16_t>(bytes[8] | (bytes[9] << 8));
    return result;
}

std::array<std::uint8_t, 10> TExtended80::ToBytes() const
{
    std::array<std::uint8_t, 10> bytes{};
    for (std::size_t i = 0; i < 8; ++i) {
        bytes[i] = static_cast<std::uint8_t>(Significand >> (8 * i));
    }
    bytes[8] = static_cast<std::uint8_t>(SignExponent & 0xFF);
    bytes[9] = static_cast<std::uint8_t>(SignExponent >> 8);
    return bytes;
}

double TExtended80::ToDouble() const
{
    bool negative = (SignExponent & kSignBit) != 0;
    int biased = SignExponent & kMaxExponent;
    double sign = negative ? -1.0 : 1.0;
    if (biased == kMaxExponent) {
        if ((Significand << 1) == 0) {
            return sign * std::numeric_limits<double>::infinity();
        }
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (Significand == 0) {
        return sign * 0.0;
    }
    // Value = Significand * 2^(e - 63) with e the exponent of the top bit; a zero exponent field
    // (denormal) has the same scale as the field value 1.
    int shift = std::countl_zero(Significand);
    std::uint64_t m = Significand << shift;
    int e = (biased == 0 ? 1 : biased) - kBias - shift;
    if (e > 1023) {
        return sign * std::numeric_limits<double>::infinity();
    }
    // Bits kept: 53 for a normal double, fewer as the result sinks into the subnormal range.
    int keep = e >= -1022 ? 53 : 53 - (-1022 - e);
    if (keep < 0) {
        return sign * 0.0;
    }
    std::uint64_t q;
    bool roundUp;
    if (keep == 0) {
        q = 0;
        roundUp = m > kIntegerBit;  // exactly half of the smallest subnormal rounds to even (0)
    } else {
        int drop = 64 - keep;
        q = m >> drop;
        std::uint64_t rest = m & ((std::uint64_t{1} << drop) - 1);
        std::uint64_t half = std::uint64_t{1} << (drop - 1);
        roundUp = rest > half || (rest == half && (q & 1) != 0);
    }
    if (roundUp) {
        ++q;
    }
    if (keep == 53) {
        // A normal double, put together directly: q * 2^(e - 52) with q of 53 bits (54 when
        // rounding carried into the next power of two).
        if (q == std::uint64_t{1} << 53) {
            q >>= 1;
            if (++e > 1023) {
                return sign * std::numeric_limits<double>::infinity();
            }
        }
        const std::uint64_t bits = (negative ? std::uint64_t{1} << 63 : 0) |
                                   static_cast<std::uint64_t>(e + 1023) << 52 |
                                   (q & ((std::uint64_t{1} << 52) - 1));
        return std::bit_cast<double>(bits);
    }
    return sign * std::ldexp(static_cast<double>(q), e - keep + 1);
}

}  // namespace tessary::file
