// The 80-bit extended-precision float of the data file: a 64-bit significand with an explicit
// integer bit, then a 16-bit word with the sign in its top bit and the exponent biased by 16383.
// Doubles widen into it exactly; reading rounds back to the nearest double (ties to even), so
// the result never depends on the machine's own long double.
#pragma once

#include <array>
#include <cstdint>

namespace tessary::file {

struct TExtended80
{
    std::uint64_t Significand = 0;
    std::uint16_t SignExponent = 0;

    static constexpr int kBias = 16383;

    // Exact: the low 11 bits of the significand are zero for every finite double.
    static TExtended80 FromDouble(double value);
    // Exact for every 64-bit integer.
    static TExtended80 FromInt64(std::int64_t value);
    static TExtended80 FromBytes(const std::array<std::uint8_t, 10> &bytes);

    std::array<std::uint8_t, 10> ToBytes() const;
    // Rounds to the nearest double, ties to even; too large gives an infinity, NaN stays NaN.
    double ToDouble() const;

    bool IsFinite() const { return (SignExponent & 0x7FFF) != 0x7FFF; }
};

}  // namespace tessary::file
