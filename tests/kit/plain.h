// A decoder written the plain way, byte by byte, each value assembled by hand and printed by a
// printf-style call: the oracle that client is compared with, and the benchmarks' baseline.
#pragma once

#include <cstdint>
#include <cstring>

// Decodes the bytes that next() gives, -1 at their end, through print(format, args...), as
// printf would print them.
template <typename Next, typename Print>
void plainDecodeWith(Next next, Print print)
{
    long long count = 0;
    for (;;) {
        int c = next();
        if (c < 0)
            break;
        ++count;
        unsigned header = c;
        if (header == 0x80) {
            print("\nRead %lld bytes from standard input.\n", count);
            return;
        }
        if (header & 0x80) {
            char text[128];
            const unsigned n = header & 0x7F;
            unsigned i = 0;
            for (; i < n && (c = next()) >= 0; ++i, ++count)
                text[i] = static_cast<char>(c);
            if (i < n)
                break;
            text[n] = '\0';
            print("%s\n", text);
            continue;
        }
        int slot = 0;
        for (; slot < 7; ++slot, header >>= 1) {
            const int size = header & 1 ? 8 : 4;
            unsigned char b[8];
            int i = 0;
            for (; i < size && (c = next()) >= 0; ++i, ++count)
                b[i] = static_cast<unsigned char>(c);
            if (i < size)
                break;
            if (size == 8) {
                std::uint64_t bits = 0;
                for (int k = 0; k < 8; ++k)
                    bits = bits << 8 | b[k];
                double value;
                std::memcpy(&value, &bits, sizeof value);
                print("%.12f\n", value);
            } else {
                const std::uint32_t bits =
                    std::uint32_t{b[0]} << 16 | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 24 | b[3];
                std::int32_t value;
                std::memcpy(&value, &bits, sizeof value);
                print("%d\n", value);
            }
        }
        if (slot < 7)
            break;
    }
    print("Unexpected EOF at byte %lld.\n", count);
}
