// The plain decoder over a string, printed by snprintf.
#include "tests/kit/oracle.h"

#include <cstdio>

#include "tests/kit/plain.h"

// Feeds the string to plainDecodeWith through a cursor and gathers the printed pieces into one
// string.
std::string plainDecode(const std::string& input)
{
    std::string out;
    std::size_t at = 0;
    plainDecodeWith([&]() -> int { return at < input.size() ? static_cast<unsigned char>(input[at++]) : -1; },
                    [&](const char* format, auto... args) {
                        // The longest line is the lowest double's: sign, 309 digits, point, 12
                        // decimals and newline, 324 characters.
                        char line[512];
                        out.append(line, std::snprintf(line, sizeof line, format, args...));
                    });
    return out;
}
