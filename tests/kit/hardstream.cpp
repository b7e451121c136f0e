// hardstream: writes a message stream of values that are hard to print, then the end marker, so
// that a build of the decoder can be held to the plain decoder's bytes: first doubles, seven a
// message: every exponent of both signs, ties k / 2^13 and their neighbours, the generator's
// values, both sides of each formatting path's edges, and values just below a whole number; then
// ints, seven a message: 0, +-1, the extremes, +-10^k and the ints beside them, and random bit
// patterns; then ints and doubles mixed under every type mask; then texts: every length, NULs
// first, last and inside, every byte value, and random bytes.
// Made from bit patterns and integer arithmetic alone, it is the same stream on every host.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "server/drawn.h"
#include "stream/stream.h"

namespace {

void putDouble(std::uint64_t bits)
{
    for (int byte = 7; byte >= 0; --byte)
        std::putchar(static_cast<int>(bits >> (8 * byte) & 0xFF));
}

void putInt(std::int32_t value)
{
    unsigned char wire[intSize];
    intToWire(value, wire);
    for (unsigned char byte : wire)
        std::putchar(byte);
}

void putText(const std::vector<unsigned char>& text)
{
    std::putchar(static_cast<int>(kindBit | text.size()));
    for (unsigned char c : text)
        std::putchar(c);
}

}  // namespace

int main()
{
    // Bit patterns throughout, never doubles held in registers: 32-bit x86 would turn a
    // signalling NaN quiet on its way through the x87 unit. Every value is made the same way on
    // every host, so that the stream is one stream wherever it is written.
    std::vector<std::uint64_t> patterns;
    auto bitsOf = [](double value) { return std::bit_cast<std::uint64_t>(value); };
    std::mt19937_64 engine(13);
    for (std::uint64_t sign = 0; sign < 2; ++sign)
        for (std::uint64_t exponent = 0; exponent < 2048; ++exponent)
            for (std::uint64_t fraction : {std::uint64_t{0}, (std::uint64_t{1} << 52) - 1, engine() >> 12,
                                           engine() >> 12, engine() >> 12})
                patterns.push_back(sign << 63 | exponent << 52 | fraction);
    for (std::uint64_t k = 1; k < 400000; k += 2) {
        // k / 2^13, exact, and the doubles one step away on either side.
        const std::uint64_t tie =
            bitsOf(std::ldexp(static_cast<double>(k < 200000 ? k : (engine() >> 11) | 1), -13));
        for (std::uint64_t pattern : {tie, tie - 1, tie + 1, tie | std::uint64_t{1} << 63})
            patterns.push_back(pattern);
    }
    for (int whole = 0; whole < 10000; ++whole)
        for (int b = whole % 7; b <= 32767; b += 331)
            patterns.push_back(bitsOf(drawnDouble(whole, b)));
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t exponent = 1010 + i % 4 + (i % 8 >= 4 ? 63 : 0);  // 2^-13 to 2^53
        patterns.push_back(exponent << 52 | engine() >> 12);
        // A whole number of 1 to 52 bits, and doubles just below it, a step and up to 2^12 steps.
        const int bits = 1 + i % 52;
        const std::uint64_t whole =
            bitsOf(static_cast<double>(engine() >> (64 - bits) | std::uint64_t{1} << (bits - 1)));
        patterns.push_back(whole - 1);
        patterns.push_back(whole - 1 - engine() % 4096);
    }
    while (patterns.size() % 7)
        patterns.push_back(0);

    for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (i % 7 == 0)
            std::putchar(0x7F);  // seven doubles
        putDouble(patterns[i]);
    }

    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t least = std::numeric_limits<std::int32_t>::min();
    std::vector<std::int32_t> ints = {0, 1, -1, most, least, most - 1, least + 1};
    for (std::int64_t power = 10; power <= most; power *= 10)
        for (std::int64_t value : {power - 1, power, power + 1})
            for (std::int64_t sign : {1, -1})
                ints.push_back(static_cast<std::int32_t>(sign * value));
    std::mt19937 intEngine(17);  // its sequence is fixed by the standard, 32 bits a draw
    for (int i = 0; i < 70000; ++i) {
        const std::uint32_t bits = static_cast<std::uint32_t>(intEngine());
        // every magnitude: all 32 bits, and the low 1 to 31 of them with either sign
        const int width = 1 + i % 32;
        const std::uint32_t low = width == 32 ? bits : bits & ((std::uint32_t{1} << width) - 1);
        ints.push_back(std::bit_cast<std::int32_t>(i % 64 < 32 ? low : ~low + 1));
    }
    while (ints.size() % 7)
        ints.push_back(0);
    for (std::size_t i = 0; i < ints.size(); ++i) {
        if (i % 7 == 0)
            std::putchar(0x00);  // seven ints
        putInt(ints[i]);
    }

    // Every type mask, each slot an int or a double of the ones above.
    for (unsigned mask = 0; mask <= paramMask; ++mask) {
        std::putchar(static_cast<int>(mask));
        for (int slot = 0; slot < valueSlots; ++slot) {
            const std::size_t at = mask * valueSlots + slot;
            if (mask >> slot & 1)
                putDouble(patterns[at * 997 % patterns.size()]);
            else
                putInt(ints[at * 331 % ints.size()]);
        }
    }

    // Texts. The decoder prints a text as a C string: up to its first NUL.
    std::vector<unsigned char> text;
    for (std::size_t length = 1; length <= maxTextLength; ++length) {
        text.assign(length, 0);
        for (std::size_t i = 0; i < length; ++i)
            text[i] = static_cast<unsigned char>(32 + (length + i) % 95);
        putText(text);
        text.front() = 0;  // a NUL first: an empty line
        putText(text);
        text.front() = 'a';
        text.back() = 0;  // a NUL last
        putText(text);
        text.back() = 'z';
        text[length / 2] = 0;  // a NUL inside
        putText(text);
        text.assign(length, 0);  // NULs alone
        putText(text);
    }
    for (unsigned first = 1; first < 256; first += maxTextLength) {  // every byte value but NUL, in order
        text.clear();
        for (unsigned c = first; c < 256 && text.size() < maxTextLength; ++c)
            text.push_back(static_cast<unsigned char>(c));
        putText(text);
    }
    for (unsigned c = 0; c < 256; ++c) {  // every byte value alone, and after an 'x'
        const auto byte = static_cast<unsigned char>(c);
        putText({byte});
        putText({'x', byte});
    }
    for (int i = 0; i < 2000; ++i) {  // random bytes, a NUL among them now and then
        text.assign(1 + intEngine() % maxTextLength, 0);
        for (unsigned char& c : text)
            c = static_cast<unsigned char>(intEngine() % 256);
        putText(text);
    }
    std::putchar(endMarker);
    return 0;
}
