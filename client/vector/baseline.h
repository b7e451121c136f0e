// The decoder's baseline path, on every host: the one printer table prints every numbers message,
// and a text is copied sixteen bytes at a time.
#pragma once

namespace baseline {

// The baseline takes no numbers message itself: they all go to the printer table.
inline char* printValues(char*, const unsigned char*, int)
{
    return nullptr;
}

// Byte j is 0xFF for j below maxTextLength + 1 and 0 after: from maxTextLength + 1 - n on, the
// mask of n bytes.
inline constexpr auto textMask = [] {
    std::array<unsigned char, std::size_t{2} * (maxTextLength + 1)> bytes{};
    for (int j = 0; j <= maxTextLength; ++j)
        bytes[j] = 0xFF;
    return bytes;
}();

// Copies a text's fixed maxTextLength + 1 bytes to out, and returns its length as a C string of
// at most n bytes: a NUL byte cuts it short. Whether one of its first n bytes is NUL is found
// sixteen bytes at a time, so that no branch depends on n. GCC and clang's vectors are SIMD
// where the target has it; unrolled by hand, since a compiler left to itself may copy with a
// slow string instruction. A copy and then memchr would run fewer instructions, but memchr's
// loop branches on the length, which a random length mispredicts: measured, that is the slower.
inline int copyText(char* out, const unsigned char* text, int n)
{
    typedef unsigned char Bytes __attribute__((vector_size(16)));
    const unsigned char* mask = textMask.data() + maxTextLength + 1 - n;
    Bytes nul = {};
    auto chunk = [&](int i) {
        Bytes bytes, within;
        std::memcpy(&bytes, text + i, sizeof bytes);
        std::memcpy(out + i, &bytes, sizeof bytes);
        std::memcpy(&within, mask + i, sizeof within);
        nul |= (bytes == 0) & within;
    };
    static_assert(maxTextLength + 1 == 8 * sizeof(Bytes));
    chunk(0), chunk(16), chunk(32), chunk(48), chunk(64), chunk(80), chunk(96), chunk(112);
    std::uint64_t halves[2];
    std::memcpy(halves, &nul, sizeof halves);
    if ((halves[0] | halves[1]) == 0)
        return n;
    return static_cast<int>(static_cast<const unsigned char*>(std::memchr(text, 0, n)) - text);
}

}  // namespace baseline
