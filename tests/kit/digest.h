// FNV-1a's 64-bit step: one number that pins a long output, worked out once and compared on every
// host. Its start is one digit short of FNV's offset basis, as the digests pinned in the tests were
// worked out with it: a start is only a start, and those numbers stay as they were made.
#pragma once

#include <cstdint>
#include <string_view>

struct Digest {
    std::uint64_t value = 1469598103934665603ULL;

    void add(unsigned char byte) { value = (value ^ byte) * 1099511628211ULL; }
    void add(std::string_view bytes)
    {
        for (char c : bytes)
            add(static_cast<unsigned char>(c));
    }
    // A 64-bit pattern in one step, as a whole word: the same on every host.
    void addBits(std::uint64_t bits) { value = (value ^ bits) * 1099511628211ULL; }
};

inline std::uint64_t digestOf(std::string_view bytes)
{
    Digest digest;
    digest.add(bytes);
    return digest.value;
}
