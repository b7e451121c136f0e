// The plain decoder: one byte at a time, each value assembled by hand and printed by snprintf.
#include "tests/kit/oracle.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

std::string plainDecode(const std::string& input)
{
    std::string out;
    std::size_t count = 0;
    char line[512];
    // The next byte, or -1 at the end of the input.
    auto next = [&]() -> int {
        return count < input.size() ? static_cast<unsigned char>(input[count++]) : -1;
    };
    auto print = [&](int n) { out.append(line, n); };
    for (;;) {
        int c = next();
        if (c < 0)
            break;
        unsigned header = c;
        if (header == 0x80) {
            print(std::snprintf(line, sizeof line, "\nRead %zu bytes from standard input.\n", count));
            return out;
        }
        if (header & 0x80) {
            char text[128];
            const unsigned n = header & 0x7F;
            unsigned i = 0;
            for (; i < n && (c = next()) >= 0; ++i)
                text[i] = static_cast<char>(c);
            if (i < n)
                break;
            text[n] = '\0';
            print(std::snprintf(line, sizeof line, "%s\n", text));
            continue;
        }
        int slot = 0;
        for (; slot < 7; ++slot, header >>= 1) {
            const int size = header & 1 ? 8 : 4;
            unsigned char b[8];
            int i = 0;
            for (; i < size && (c = next()) >= 0; ++i)
                b[i] = static_cast<unsigned char>(c);
            if (i < size)
                break;
            if (size == 8) {
                std::uint64_t bits = 0;
                for (int k = 0; k < 8; ++k)
                    bits = bits << 8 | b[k];
                double value;
                std::memcpy(&value, &bits, sizeof value);
                print(std::snprintf(line, sizeof line, "%.12f\n", value));
            } else {
                const std::uint32_t bits =
                    std::uint32_t{b[0]} << 16 | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 24 | b[3];
                std::int32_t value;
                std::memcpy(&value, &bits, sizeof value);
                print(std::snprintf(line, sizeof line, "%d\n", value));
            }
        }
        if (slot < 7)
            break;
    }
    print(std::snprintf(line, sizeof line, "Unexpected EOF at byte %zu.\n", count));
    return out;
}
