// In-process fuzz target for the formatter: every input is read as doubles and ints, and each
// text must be printf's, byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "format/format.h"

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

template <typename T, typename Format>
void compare(const char* conversion, T value, Format format)
{
    char expected[512], actual[512];
    const int n = std::snprintf(expected, sizeof expected, conversion, value);
    const char* end = format(actual, value);
    check(end - actual == n && std::memcmp(actual, expected, n) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Each eight bytes are a double's bit pattern, and their two halves two ints.
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
        double value;
        std::memcpy(&value, data + at, sizeof value);
        compare("%.12f", value, formatDouble);
        for (int half = 0; half < 2; ++half) {
            std::int32_t i;
            std::memcpy(&i, data + at + 4 * half, sizeof i);
            compare("%d", i, formatInt);
            compare("%#010x", static_cast<std::uint32_t>(i), formatHexAlt);
        }
        compare("%02x", data[at], formatByte);
    }
    return 0;
}
