// FNV-1a, 64 bits: one number that pins a long output, worked out once and compared on every host.
#pragma once

#include <cstdint>
#include <string_view>

struct Digest {
    std::uint64_t value = 14695981039346656037ULL;

    void add(unsigned char byte) { value = (value ^ byte) * 1099511628211ULL; }
    void add(std::string_view bytes)
    {
        for (char c : bytes)
            add(static_cast<unsigned char>(c));
    }
    // A 64-bit pattern, as its eight bytes most significant first: the same on every host.
    void addBits(std::uint64_t bits)
    {
        for (int shift = 56; shift >= 0; shift -= 8)
            add(static_cast<unsigned char>(bits >> shift));
    }
};

inline std::uint64_t digestOf(std::string_view bytes)
{
    Digest digest;
    digest.add(bytes);
    return digest.value;
}
