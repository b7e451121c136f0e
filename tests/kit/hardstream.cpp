// hardstream: writes a message stream of doubles that are hard to print, seven a message, then
// the end marker, so that two builds of the decoder can be compared byte for byte: every
// exponent of both signs, ties k / 2^13 and their neighbours, the generator's values, both sides
// of each formatting path's edges, and values just below a whole number.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

int main()
{
    std::vector<double> values;
    auto fromBits = [](std::uint64_t bits) {
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    std::mt19937_64 engine(13);
    for (std::uint64_t sign = 0; sign < 2; ++sign)
        for (std::uint64_t exponent = 0; exponent < 2048; ++exponent)
            for (std::uint64_t fraction : {std::uint64_t{0}, (std::uint64_t{1} << 52) - 1, engine() >> 12,
                                           engine() >> 12, engine() >> 12})
                values.push_back(fromBits(sign << 63 | exponent << 52 | fraction));
    for (std::uint64_t k = 1; k < 400000; k += 2) {
        const double tie = std::ldexp(static_cast<double>(k < 200000 ? k : (engine() >> 11) | 1), -13);
        for (double value : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, HUGE_VAL), -tie})
            values.push_back(value);
    }
    for (int whole = 0; whole < 10000; ++whole)
        for (int b = whole % 7; b <= 32767; b += 331)
            values.push_back(whole + b / 32767.0);
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t exponent = 1010 + i % 4 + (i % 8 >= 4 ? 63 : 0);  // 2^-13 to 2^53
        values.push_back(fromBits(exponent << 52 | engine() >> 12));
        const int bits = 1 + i % 52;
        const double whole = static_cast<double>(engine() >> (64 - bits) | std::uint64_t{1} << (bits - 1));
        values.push_back(std::nextafter(whole, 0.0));
        values.push_back(whole - 4.9e-13);
    }
    while (values.size() % 7)
        values.push_back(0.0);

    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i % 7 == 0)
            std::putchar(0x7F);  // seven doubles
        std::uint64_t bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        for (int byte = 7; byte >= 0; --byte)
            std::putchar(static_cast<int>(bits >> (8 * byte) & 0xFF));
    }
    std::putchar(0x80);
    return 0;
}
