// Byte fixtures for the tests.
#include "tests/kit/bytes.h"

#include <cstring>
#include <sstream>

#include "stream/stream.h"

// Builds test bytes from hex text or from single values through the stream's own writers, and
// doubles from raw bit patterns.
std::string unhex(const std::string& hex)
{
    std::string bytes;
    std::istringstream digits(hex);
    std::string pair;
    // Extraction splits at whitespace, so each group needs an even digit count: "0a1 b" gives 0a,
    // 01, 0b.
    while (digits >> pair)
        for (std::size_t i = 0; i < pair.size(); i += 2)
            bytes += static_cast<char>(std::stoi(pair.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string intWire(std::int32_t value)
{
    unsigned char wire[intSize];
    intToWire(value, wire);
    // The explicit length keeps zero bytes, where a C string would end.
    return {reinterpret_cast<char*>(wire), intSize};
}

std::string doubleWire(double value)
{
    unsigned char wire[doubleSize];
    doubleToWire(value, wire);
    return {reinterpret_cast<char*>(wire), doubleSize};
}

double fromBits(std::uint64_t bits)
{
    // Copied, not converted: 0x3FF0000000000000 becomes 1.0.
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
