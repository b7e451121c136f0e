// hardstream: writes a message stream of doubles that are hard to print, seven a message, then
// the end marker, so that two builds of the decoder can be compared byte for byte: every
// exponent of both signs, ties k / 2^13 and their neighbours, the generator's values, both sides
// of each formatting path's edges, and values just below a whole number.
// Made from bit patterns and integer arithmetic alone, it is the same stream on every host.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "server/drawn.h"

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
        for (int byte = 7; byte >= 0; --byte)
            std::putchar(static_cast<int>(patterns[i] >> (8 * byte) & 0xFF));
    }
    std::putchar(0x80);
    return 0;
}
