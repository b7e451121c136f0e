// printf's "%.12f", "%d", "%02x" and "%#010x", written without printf's cost.
#include "format/format.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>

namespace {

using formatting::fourDigitsOf;
using formatting::roundHalfEven;
using formatting::upToFourDigits;

constexpr std::uint64_t decimalsScale = 1000000000000;  // 10^12: twelve decimals
constexpr std::uint64_t fiveTo12 = 244140625;           // 5^12, as 10^12 is 5^12 * 2^12
constexpr std::uint32_t tenTo4 = 10000;
constexpr std::uint32_t tenTo8 = 100000000;
constexpr char hexDigits[] = "0123456789abcdef";

// Writes value, below 10^8, as exactly eight digits.
char* eightDigits(char* out, std::uint32_t value)
{
    return fourDigitsOf(fourDigitsOf(out, value / tenTo4), value % tenTo4);
}

// Writes value, below 10^8, with no leading zeros.
char* upToEightDigits(char* out, std::uint32_t value)
{
    if (value < tenTo4)
        return upToFourDigits(out, value);
    return fourDigitsOf(upToFourDigits(out, value / tenTo4), value % tenTo4);
}

// Writes value in decimal, with no leading zeros.
char* decimal(char* out, std::uint64_t value)
{
    if (value < tenTo8)
        return upToEightDigits(out, static_cast<std::uint32_t>(value));
    const std::uint64_t high = value / tenTo8;
    const auto low = static_cast<std::uint32_t>(value % tenTo8);
    if (high < tenTo8)
        return eightDigits(upToEightDigits(out, static_cast<std::uint32_t>(high)), low);
    out = upToEightDigits(out, static_cast<std::uint32_t>(high / tenTo8));
    return eightDigits(eightDigits(out, static_cast<std::uint32_t>(high % tenTo8)), low);
}

// Writes q, below 10^12, as exactly twelve digits.
char* twelveDigits(char* out, std::uint64_t q)
{
    out = fourDigitsOf(out, static_cast<std::uint32_t>(q / tenTo8));
    return eightDigits(out, static_cast<std::uint32_t>(q % tenTo8));
}

// A number of up to 128 bits, in two words.
struct Uint128 {
    std::uint64_t high, low;
};

// x * 5^12, from two 32 x 32 -> 64 bit products, so that no 128-bit type is needed.
Uint128 timesFiveTo12(std::uint64_t x)
{
    const std::uint64_t low = (x & 0xFFFFFFFF) * fiveTo12;  // below 2^60
    const std::uint64_t high = (x >> 32) * fiveTo12;        // below 2^60
    const std::uint64_t sum = low + (high << 32);
    return {(high >> 32) + (sum < low), sum};
}

// w / 2^k rounded to an integer, a remainder of exactly half to even, for 52 <= k < 128 and a
// quotient below 2^64. Here w is m * 5^12 with m below 2^53: a half, 2^(k-1), needs k - 1 zero
// bits at the bottom of m, so for k >= 64 there is no tie, and the rest, which spans both words
// there, is only compared with a half.
std::uint64_t roundedShift(Uint128 w, int k)
{
    if (k < 64)
        return roundHalfEven(w.high << (64 - k) | w.low >> k, w.low & ((std::uint64_t{1} << k) - 1), k);
    if (k == 64)
        return w.high + (w.low > std::uint64_t{1} << 63);
    const std::uint64_t rest = w.high & ((std::uint64_t{1} << (k - 64)) - 1);
    const std::uint64_t half = std::uint64_t{1} << (k - 65);
    return (w.high >> (k - 64)) + (rest > half || (rest == half && w.low > 0));
}

// The rare path: every double that the one-word path leaves (s <= 0, s >= 64, subnormals,
// infinities and NaNs), exact, and out of the way of the common ones.
[[gnu::noinline]] char* formatRare(char* out, double value, std::uint64_t bits)
{
    const int exponent = static_cast<int>(bits >> 52 & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    // Subnormals have no hidden bit and the exponent of the least normal.
    const std::uint64_t m = exponent ? fraction | std::uint64_t{1} << 52 : fraction;
    const int s = 1075 - (exponent ? exponent : 1);
    // Infinities, NaNs and values of 2^64 and more: printf itself, so rare that its cost is no
    // matter. Its text goes through a buffer with room for the NUL that it adds.
    if (exponent == 0x7FF || s < -11) {
        char text[maxDoubleText + 1];
        const int n = std::snprintf(text, sizeof text, "%.12f", value);
        return std::copy_n(text, n, out);
    }
    if (bits >> 63)
        *out++ = '-';
    std::uint64_t whole = 0;
    std::uint64_t q = 0;
    if (s <= 0)  // an integer, m << -s, below 2^64 for s >= -11: twelve zero decimals
        whole = m << -s;
    else if (s >= 64 && s < 94)  // below 2^-11, all of it fraction: m * 10^12 / 2^s, rounded exactly
        q = roundedShift(timesFiveTo12(m), s - 12);
    // s >= 94: below 2^53 / 2^94 = 2^-41, under half of 10^-12, so it prints as zero. Never a tie:
    // m * 10^12 has the odd factor 5^12, and a half is a power of two.
    out = decimal(out, whole);
    *out++ = '.';
    return twelveDigits(out, q);
}

}  // namespace

// The one-word path, exact: a finite double is m * 2^-s with m an integer below 2^53.
char* formatting::formatOneWord(char* out, double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const int exponent = static_cast<int>(bits >> 52 & 0x7FF);
    const int s = 1075 - exponent;
    if (exponent == 0 || s <= 0 || s >= 64)
        return formatRare(out, value, bits);

    // 0 < s < 64: the whole part is m >> s, and the fraction, m mod 2^s over 2^s, shifted up to
    // F = m << (64 - s), the whole part's bits shifted out, is a 64-bit fixed-point number.
    // F * 10^12 = F * 5^12 * 2^12, and F * 5^12, below 2^92, is exact from two 32-bit products;
    // shifted right by 52 (the fixed point's 64, less the 12 of 2^12) it is the twelve decimals,
    // rounded half to even on the exact rest. They may carry into the whole part.
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
    *out = '-';
    out += bits >> 63;  // also before a negative value that rounds to zero, as printf
    std::uint64_t whole = m >> s;
    std::uint64_t q = roundedShift(timesFiveTo12(m << (64 - s)), 52);
    if (q == decimalsScale) {  // rounded up into the whole part
        ++whole;
        q = 0;
    }
    out = decimal(out, whole);
    *out++ = '.';
    return twelveDigits(out, q);
}

char* formatting::formatLargeInt(char* out, std::int32_t value)
{
    *out = '-';
    out += value < 0;
    return decimal(out,
                   value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value));
}

char* formatByte(char* out, unsigned char byte)
{
    out[0] = hexDigits[byte >> 4];
    out[1] = hexDigits[byte & 0xF];
    return out + 2;
}

char* formatHexAlt(char* out, std::uint32_t value)
{
    if (value == 0)
        return std::fill_n(out, 10, '0');
    *out++ = '0';
    *out++ = 'x';
    for (int shift = 24; shift >= 0; shift -= 8)
        out = formatByte(out, static_cast<unsigned char>(value >> shift));
    return out;
}
