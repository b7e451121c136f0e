// printf's "%.12f", "%d", "%02x" and "%#010x", written without printf's cost.
#include "format/format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint64_t decimalsScale = 1000000000000;  // 10^12: twelve decimals
constexpr std::uint64_t fiveTo12 = 244140625;           // 5^12, as 10^12 is 5^12 * 2^12
constexpr std::uint32_t tenTo8 = 100000000;

// The texts "0000" to "9999", each as a number whose low byte is its first character, so that
// the same code gives the same bytes on every host.
constexpr std::array<std::uint32_t, 10000> quads = [] {
    std::array<std::uint32_t, 10000> texts{};
    for (std::uint32_t i = 0; i < 10000; ++i)
        texts[i] =
            ('0' + i / 1000) | ('0' + i / 100 % 10) << 8 | ('0' + i / 10 % 10) << 16 | ('0' + i % 10) << 24;
    return texts;
}();
constexpr char hexDigits[] = "0123456789abcdef";

// Byte i of word goes to out[i], spelt out so that the compiler makes it one store on any host.
void store4(char* out, std::uint32_t word)
{
    out[0] = static_cast<char>(word);
    out[1] = static_cast<char>(word >> 8);
    out[2] = static_cast<char>(word >> 16);
    out[3] = static_cast<char>(word >> 24);
}

void store8(char* out, std::uint64_t word)
{
    store4(out, static_cast<std::uint32_t>(word));
    store4(out + 4, static_cast<std::uint32_t>(word >> 32));
}

// The eight digits of value, below 10^8, as one word: the first digit in the low byte.
std::uint64_t eightDigitWord(std::uint32_t value)
{
    return quads[value / 10000] | std::uint64_t{quads[value % 10000]} << 32;
}

// Writes value, below 10^8, as exactly eight digits.
char* eightDigits(char* out, std::uint32_t value)
{
    store8(out, eightDigitWord(value));
    return out + 8;
}

// Writes value, below 10^8, with no leading zeros. The eight digits are made as one word, and
// the leading zeros, the word's low bytes that hold '0', are shifted out: no loop and no branch
// on the length. It stores eight bytes at out, whatever the length.
char* upToEightDigits(char* out, std::uint32_t value)
{
    const std::uint64_t word = eightDigitWord(value);
    // A byte of the digits' values is zero where a digit is 0; the last digit always stays.
    const std::uint64_t digits = (word - 0x3030303030303030) | std::uint64_t{1} << 56;
    const int zeros = __builtin_ctzll(digits) / 8;
    store8(out, word >> 8 * zeros);
    return out + 8 - zeros;
}

// Writes value, below 10^4, with no leading zeros, as upToEightDigits does with one lookup: the
// whole part of most doubles. It stores four bytes at out, whatever the length.
char* upToFourDigits(char* out, std::uint32_t value)
{
    const std::uint32_t word = quads[value];
    const int zeros = __builtin_ctz((word - 0x30303030) | std::uint32_t{1} << 24) / 8;
    store4(out, word >> 8 * zeros);
    return out + 4 - zeros;
}

// Writes value in decimal, with no leading zeros.
char* decimal(char* out, std::uint32_t value)
{
    if (value < tenTo8)
        return upToEightDigits(out, value);
    return eightDigits(upToEightDigits(out, value / tenTo8), value % tenTo8);
}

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
    const auto high = static_cast<std::uint32_t>(q / tenTo8);
    const auto low = static_cast<std::uint32_t>(q % tenTo8);
    store4(out, quads[high]);
    return eightDigits(out + 4, low);
}

// A number of up to 128 bits, in two words.
struct Wide {
    std::uint64_t high, low;
};

// x * 5^12, from two 32 x 32 -> 64 bit products, so that no 128-bit type is needed.
Wide timesFiveTo12(std::uint64_t x)
{
    const std::uint64_t low = (x & 0xFFFFFFFF) * fiveTo12;  // below 2^60
    const std::uint64_t high = (x >> 32) * fiveTo12;        // below 2^60
    const std::uint64_t sum = low + (high << 32);
    return {(high >> 32) + (sum < low), sum};
}

// w / 2^k rounded to an integer, a remainder of exactly half to even, for 52 <= k < 128 and a
// quotient below 2^64. Here w is m * 5^12 with m below 2^53: a half, 2^(k-1), needs k - 1 zero
// bits at the bottom of m, so for k >= 64 there is no tie.
std::uint64_t roundedShift(Wide w, int k)
{
    if (k < 64) {
        const std::uint64_t q = w.high << (64 - k) | w.low >> k;
        const std::uint64_t rest = w.low & ((std::uint64_t{1} << k) - 1);
        const std::uint64_t half = std::uint64_t{1} << (k - 1);
        return q + ((rest > half) | ((rest == half) & (q & 1)));  // as arithmetic: no coin-toss branch
    }
    if (k == 64)
        return w.high + (w.low > std::uint64_t{1} << 63);
    const std::uint64_t rest = w.high & ((std::uint64_t{1} << (k - 64)) - 1);
    const std::uint64_t half = std::uint64_t{1} << (k - 65);
    return (w.high >> (k - 64)) + (rest > half || (rest == half && w.low > 0));
}

// Every double that is not the common case (s <= 0, s >= 64, subnormals, infinities and NaNs):
// exact, and out of the way of the common one.
[[gnu::noinline]] char* formatRare(char* out, double value, std::uint64_t bits)
{
    const int exponent = static_cast<int>(bits >> 52 & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    // Subnormals have no hidden bit and the exponent of the least normal.
    const std::uint64_t m = exponent ? fraction | std::uint64_t{1} << 52 : fraction;
    const int s = 1075 - (exponent ? exponent : 1);
    if (exponent == 0x7FF || s < -11)
        return std::to_chars(out, out + maxDoubleText, value, std::chars_format::fixed, 12).ptr;
    if (bits >> 63)
        *out++ = '-';
    std::uint64_t whole = 0;
    std::uint64_t q = 0;
    if (s <= 0)
        whole = m << -s;
    else if (s >= 64 && s < 94)  // below 2^-11: all of it is fraction
        q = roundedShift(timesFiveTo12(m), s - 12);
    // For s >= 94 the value is under half of 10^-12, so it prints as zero.
    out = decimal(out, whole);
    *out++ = '.';
    return twelveDigits(out, q);
}

}  // namespace

// Why this is exact: a finite double is m * 2^-s with m an integer below 2^53. When 0 < s < 64,
// its whole part is m >> s and its fraction f = m mod 2^s over 2^s. The fraction, shifted up
// to F = f * 2^(64-s), is a 64-bit fixed-point number, and F * 10^12 = F * 5^12 * 2^12 is an
// exact integer below 2^104, made from two 32-bit products: its bits above 2^64 are the twelve
// decimals q, and those below are the exact remainder, against which half is 2^63. So the
// rounding, half to even as printf does in the default rounding mode, is exact, and no
// floating-point step can err; q may carry into the whole part. The rest, in formatRare: for
// s >= 64 the same product of m itself, shifted by s - 12; for s >= 94 the value times 10^12 is
// below 2^93 / 2^94, under a half, so it prints as zero (never a tie: m * 10^12 has the odd
// factor 5^12, a half is a power of two); for s <= 0 the integer m << -s while it fits in 64
// bits. Beyond that, and for infinities and NaNs, std::to_chars, which the standard defines as
// printf's text, writes it.
char* formatDouble(char* out, double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const int exponent = static_cast<int>(bits >> 52 & 0x7FF);
    const int s = 1075 - exponent;
    if (exponent == 0 || s <= 0 || s >= 64)
        return formatRare(out, value, bits);

    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
    *out = '-';
    out += bits >> 63;  // also before a negative value that rounds to zero, as printf
    std::uint64_t whole = m >> s;
    // The whole part's bits fall off the top; the 2^12 of 10^12 and the 2^-64 of the fixed point
    // leave a shift by 52.
    std::uint64_t q = roundedShift(timesFiveTo12(m << (64 - s)), 52);
    if (q == decimalsScale) {  // rounded up into the whole part
        ++whole;
        q = 0;
    }
    out = whole < 10000 ? upToFourDigits(out, static_cast<std::uint32_t>(whole)) : decimal(out, whole);
    *out++ = '.';
    return twelveDigits(out, q);
}

char* formatInt(char* out, std::int32_t value)
{
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    *out = '-';
    out += value < 0;
    if (value < 0)
        magnitude = 0 - magnitude;  // unsigned, so the least int has its magnitude too
    return decimal(out, magnitude);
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
