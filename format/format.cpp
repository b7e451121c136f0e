// printf's "%.12f", "%d", "%02x" and "%#010x", written without printf's cost.
#include "format/format.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

__extension__ typedef unsigned __int128 wide;  // GCC and clang's 128-bit integer

constexpr std::uint64_t fractionScale = 1000000000000;  // 10^12: twelve decimals

// "00" to "99", so that each division by 100 gives two digits at once.
constexpr char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                         "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                         "8081828384858687888990919293949596979899";
constexpr char hexDigits[] = "0123456789abcdef";

// Writes the two digits of value, below 100.
void twoDigits(char* out, std::uint64_t value)
{
    std::memcpy(out, pairs + 2 * value, 2);
}

// How many decimal digits value has: log10 from the bit length, then one comparison.
int digitCount(std::uint64_t value)
{
    static constexpr std::uint64_t powers[20] = {1,
                                                 10,
                                                 100,
                                                 1000,
                                                 10000,
                                                 100000,
                                                 1000000,
                                                 10000000,
                                                 100000000,
                                                 1000000000,
                                                 10000000000,
                                                 100000000000,
                                                 1000000000000,
                                                 10000000000000,
                                                 100000000000000,
                                                 1000000000000000,
                                                 10000000000000000,
                                                 100000000000000000,
                                                 1000000000000000000,
                                                 10000000000000000000u};
    const int bits = 64 - __builtin_clzll(value | 1);
    const int t = bits * 1233 >> 12;           // 1233 / 4096 is just above log10(2)
    return t + 1 - ((value | 1) < powers[t]);  // 0 has one digit, as 1 has
}

// Writes value in decimal, no leading zeros: its length first, then the digits from the end.
char* decimal(char* out, std::uint64_t value)
{
    const int n = digitCount(value);
    char* at = out + n;
    while (value >= 100) {
        at -= 2;
        twoDigits(at, value % 100);
        value /= 100;
    }
    if (value >= 10)
        twoDigits(at - 2, value);
    else
        at[-1] = static_cast<char>('0' + value);
    return out + n;
}

// Writes value, below 10^6, as exactly six digits.
char* sixDigits(char* out, std::uint32_t value)
{
    const std::uint32_t high = value / 10000;
    const std::uint32_t rest = value - high * 10000;
    const std::uint32_t middle = rest / 100;
    twoDigits(out, high);
    twoDigits(out + 2, middle);
    twoDigits(out + 4, rest - middle * 100);
    return out + 6;
}

}  // namespace

// Why this is exact: a finite double is m * 2^-s with m an integer below 2^53. For s > 0 its
// whole part is m >> s, and its fraction f = m mod 2^s, over 2^s. Twelve decimals are
// q = f * 10^12 / 2^s rounded to an integer, and f * 10^12 < 2^53 * 2^40 fits in 128 bits, so
// the product, the shift and the remainder that decides the rounding are exact integer
// operations: no floating-point step can err. A remainder of exactly half rounds to even, as
// printf does in the default rounding mode; q may carry into the whole part. For s >= 94 the
// value times 10^12 is below 2^93 / 2^94, under a half, so it prints as zero (it can never be a
// tie: f * 10^12 has the odd factor 5^12, a half is a power of two). For s <= 0 the value is the
// integer m << -s, printed whole while it fits in 64 bits. Beyond that, and for infinities and
// NaNs, std::to_chars, which the standard defines as printf's text, writes it.
char* formatDouble(char* out, double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int exponent = static_cast<int>(bits >> 52 & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    // Subnormals have no hidden bit and the exponent of the least normal.
    const std::uint64_t m = exponent ? fraction | std::uint64_t{1} << 52 : fraction;
    const int s = 1075 - (exponent ? exponent : 1);
    if (exponent == 0x7FF || s < -11)
        return std::to_chars(out, out + maxDoubleText, value, std::chars_format::fixed, 12).ptr;

    if (bits >> 63)
        *out++ = '-';  // also before -0.0 and a negative value that rounds to zero, as printf
    std::uint64_t whole = 0;
    std::uint64_t q = 0;
    if (s <= 0) {
        whole = m << -s;
    } else if (s < 64) {
        // The common case, in 64-bit halves: the product's low half holds the whole remainder.
        const std::uint64_t f = m & ((std::uint64_t{1} << s) - 1);
        whole = m >> s;
        const wide scaled = static_cast<wide>(f) * fractionScale;
        const auto high = static_cast<std::uint64_t>(scaled >> 64);
        const auto low = static_cast<std::uint64_t>(scaled);
        q = high << (64 - s) | low >> s;
        const std::uint64_t rest = low & ((std::uint64_t{1} << s) - 1);
        const std::uint64_t half = std::uint64_t{1} << (s - 1);
        q += (rest > half) | ((rest == half) & (q & 1));  // as arithmetic: a coin toss for a branch
    } else if (s < 94) {
        const wide scaled = static_cast<wide>(m) * fractionScale;
        q = static_cast<std::uint64_t>(scaled >> s);
        const wide rest = scaled & ((static_cast<wide>(1) << s) - 1);
        const wide half = static_cast<wide>(1) << (s - 1);
        q += (rest > half) | ((rest == half) & (q & 1));
    }
    if (q == fractionScale) {  // rounded up into the whole part
        ++whole;
        q = 0;
    }
    out = decimal(out, whole);
    *out++ = '.';
    out = sixDigits(out, static_cast<std::uint32_t>(q / 1000000));
    return sixDigits(out, static_cast<std::uint32_t>(q % 1000000));
}

char* formatInt(char* out, std::int32_t value)
{
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0 - magnitude;  // unsigned, so the least int has its magnitude too
    }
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
