// The straightforward decoder that client is measured against: getchar in, printf out, the
// same output byte for byte.
#include <cstdint>
#include <cstdio>
#include <cstring>

int main()
{
    long long count = 0;
    char text[128];
    int c;
    for (;;) {
        if ((c = std::getchar()) == EOF)
            break;
        ++count;
        unsigned header = c;
        if (header == 0x80) {
            std::printf("\nRead %lld bytes from standard input.\n", count);
            return 0;
        }
        if (header & 0x80) {
            const unsigned n = header & 0x7F;
            unsigned i = 0;
            for (; i < n && (c = std::getchar()) != EOF; ++i, ++count)
                text[i] = static_cast<char>(c);
            if (i < n)
                break;
            text[n] = '\0';
            std::printf("%s\n", text);
            continue;
        }
        int slot = 0;
        for (; slot < 7; ++slot, header >>= 1) {
            const int size = header & 1 ? 8 : 4;
            unsigned char b[8];
            int i = 0;
            for (; i < size && (c = std::getchar()) != EOF; ++i, ++count)
                b[i] = static_cast<unsigned char>(c);
            if (i < size)
                break;
            if (size == 8) {
                std::uint64_t bits = 0;
                for (int k = 0; k < 8; ++k)
                    bits = bits << 8 | b[k];
                double value;
                std::memcpy(&value, &bits, sizeof value);
                std::printf("%.12f\n", value);
            } else {
                const std::uint32_t bits =
                    std::uint32_t{b[0]} << 16 | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 24 | b[3];
                std::int32_t value;
                std::memcpy(&value, &bits, sizeof value);
                std::printf("%d\n", value);
            }
        }
        if (slot < 7)
            break;
    }
    std::printf("Unexpected EOF at byte %lld.\n", count);
    return 0;
}
