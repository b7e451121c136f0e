// The decoder's AVX2 path: a numbers message in two registers of four 64-bit lanes, its texts put
// together from the digits without a branch on the mask; a text in four 32-byte moves.
// Included inside the region of MSGSTREAM_AVX2_TARGET, after <immintrin.h>, stream.h and
// format.h; it prints what the scalar formatter prints, byte for byte, or leaves the message to it.
#pragma once

namespace avx2 {

// Where each lane's value lies, for the two dword permutes: slots 0 to 3 from the message's first
// 32 bytes, slots 4 to 6 from the 32 bytes at slot 4. A double takes its two words swapped (they
// come most significant first), an int its word twice; a byte shuffle then orders the bytes.
struct Gather {
    int second;  // slot 4's offset
    std::array<std::array<std::uint32_t, 8>, 2> words;
};
inline constexpr auto gather = [] {
    std::array<Gather, paramMask + 1> table{};
    for (int mask = 0; mask <= paramMask; ++mask) {
        int at = 0;
        for (std::size_t slot = 0; slot < valueSlots; ++slot) {
            if (slot == 4)
                table[mask].second = at;
            const int word = (at - (slot < 4 ? 0 : table[mask].second)) / 4;
            auto& lane = table[mask].words[slot / 4];
            const bool isDouble = mask >> slot & 1;
            lane[2 * (slot % 4)] = static_cast<std::uint32_t>(isDouble ? word + 1 : word);
            lane[2 * (slot % 4) + 1] = static_cast<std::uint32_t>(word);
            at += isDouble ? doubleSize : intSize;
        }
    }
    return table;
}();

// The doubles that this path takes, as the formatter's fast path: 4 <= |x| < 10^4. Such a double
// is m * 2^-s with 39 <= s <= 50: its fraction is a 50-bit fixed-point number, which times 10^4
// stays below 2^64.
constexpr std::int64_t bitsOfFour = 0x4010000000000000;   // 4.0
constexpr std::int64_t bitsOf10To4 = 0x40C3880000000000;  // 10000.0
static_assert(std::bit_cast<double>(bitsOfFour) == 4.0 && std::bit_cast<double>(bitsOf10To4) == 10000.0);
constexpr int fixedBits = 50;
constexpr std::uint64_t fixedMask = (std::uint64_t{1} << fixedBits) - 1;
static_assert(fixedMask <= UINT64_MAX / 10000, "a fraction times 10^4 stays below 2^64");

// Bytes read from a message's first value byte on: 32 from slot 4, which lies at 32 at most.
constexpr int readPast = 64 - valueSlots * intSize;
static_assert(readPast <= maxTextLength + 1, "the loads stay within the window's slack");
// Each value's store of 32 bytes starts where the text before it ends, at 19 bytes a value.
static_assert(6 * 19 + 1 + 32 <= valueSlots * (maxDoubleText + 1),
              "the stores stay within one message's room");

// Each lane's two numbers below 10^4, one in each 32-bit half, as four digits each: the low
// half's first. Hundreds by a multiply-high (g * 5243 >> 19 is g / 100 below 10^4), then tens
// (p * 6554 >> 16 is p / 10 below 100); each pair is put together by one more multiply, by
// constants that the compiler does not turn into shifts: [h, g] from h * [1, -100] + [0, g],
// and the bytes [t, p - 10t] as p * 256 - t * 2559.
inline __m256i digitsOf(__m256i groups)
{
    const __m256i both = _mm256_or_si256(groups, _mm256_slli_epi32(groups, 16));
    const __m256i hundreds = _mm256_srli_epi16(_mm256_mulhi_epu16(both, _mm256_set1_epi16(5243)), 3);
    const __m256i pairs =
        _mm256_add_epi16(_mm256_mullo_epi16(hundreds, _mm256_set1_epi32(static_cast<int>(0xFF9C0001))),
                         _mm256_and_si256(both, _mm256_set1_epi32(static_cast<int>(0xFFFF0000))));
    const __m256i tens = _mm256_mulhi_epu16(pairs, _mm256_set1_epi16(6554));
    const __m256i digits =
        _mm256_sub_epi16(_mm256_slli_epi16(pairs, 8), _mm256_mullo_epi16(tens, _mm256_set1_epi16(2559)));
    return _mm256_add_epi8(digits, _mm256_set1_epi8('0'));
}

// x * 10^4 for x below 2^50, from two 32 x 32 -> 64 bit products.
inline __m256i times10To4(__m256i x)
{
    const __m256i scale = _mm256_set1_epi64x(10000);
    const __m256i low = _mm256_mul_epu32(x, scale);
    const __m256i high = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), scale);
    return _mm256_add_epi64(low, _mm256_slli_epi64(high, 32));
}

// Four lanes worked out both as doubles and as ints, the formatter's fast paths in lanes, and
// blended by type: their digits (a double's whole part and first four decimals, then its other
// eight; an int's eight), which digits are zeros, signs, and whether a lane's value is one that the
// fast paths refuse.
struct Lanes {
    __m256i leading, trailing;
    std::uint32_t zeroDigits;
    int negative, refused;
};

[[gnu::always_inline]] inline Lanes lanesOf(__m256i values, __m256i isDouble)
{
    const __m256i magnitude = _mm256_and_si256(values, _mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m256i inRange =
        _mm256_andnot_si256(_mm256_cmpgt_epi64(_mm256_set1_epi64x(bitsOfFour), magnitude),
                            _mm256_cmpgt_epi64(_mm256_set1_epi64x(bitsOf10To4), magnitude));
    const __m256i s = _mm256_sub_epi64(_mm256_set1_epi64x(1075), _mm256_srli_epi64(magnitude, 52));
    const __m256i m = _mm256_or_si256(_mm256_and_si256(magnitude, _mm256_set1_epi64x(0xFFFFFFFFFFFFF)),
                                      _mm256_set1_epi64x(0x10000000000000));
    const __m256i whole = _mm256_srlv_epi64(m, s);
    const __m256i mask50 = _mm256_set1_epi64x(static_cast<std::int64_t>(fixedMask));
    __m256i rest =
        _mm256_and_si256(_mm256_sllv_epi64(m, _mm256_sub_epi64(_mm256_set1_epi64x(fixedBits), s)), mask50);
    rest = times10To4(rest);
    const __m256i first = _mm256_srli_epi64(rest, fixedBits);
    rest = times10To4(_mm256_and_si256(rest, mask50));
    const __m256i second = _mm256_srli_epi64(rest, fixedBits);
    rest = times10To4(_mm256_and_si256(rest, mask50));
    __m256i third = _mm256_srli_epi64(rest, fixedBits);
    // Rounded half to even on the rest, as roundHalfEven.
    const __m256i half = _mm256_add_epi64(_mm256_set1_epi64x((std::int64_t{1} << (fixedBits - 1)) - 1),
                                          _mm256_and_si256(third, _mm256_set1_epi64x(1)));
    third = _mm256_add_epi64(
        third, _mm256_srli_epi64(_mm256_add_epi64(_mm256_and_si256(rest, mask50), half), fixedBits));
    const __m256i carries = _mm256_cmpeq_epi64(third, _mm256_set1_epi64x(10000));

    // The ints, in each lane's low word: the magnitude's high and low four digits.
    const __m256i intMagnitude = _mm256_and_si256(_mm256_abs_epi32(values), _mm256_set1_epi64x(0xFFFFFFFF));
    const __m256i large = _mm256_cmpgt_epi64(intMagnitude, _mm256_set1_epi64x(99999999));
    // n * ceil(2^45 / 10^4) >> 45 is n / 10^4 for n below 2^32.
    const __m256i high =
        _mm256_srli_epi64(_mm256_mul_epu32(intMagnitude, _mm256_set1_epi64x(3518437209)), 45);
    const __m256i low = _mm256_sub_epi64(intMagnitude, _mm256_mul_epu32(high, _mm256_set1_epi64x(10000)));

    const __m256i refused = _mm256_or_si256(
        _mm256_and_si256(isDouble,
                         _mm256_or_si256(_mm256_xor_si256(inRange, _mm256_set1_epi64x(-1)), carries)),
        _mm256_andnot_si256(isDouble, large));

    Lanes lanes;
    lanes.refused = _mm256_movemask_pd(_mm256_castsi256_pd(refused));
    lanes.leading =
        digitsOf(_mm256_blendv_epi8(_mm256_or_si256(high, _mm256_slli_epi64(low, 32)),
                                    _mm256_or_si256(whole, _mm256_slli_epi64(first, 32)), isDouble));
    lanes.trailing = digitsOf(_mm256_or_si256(second, _mm256_slli_epi64(third, 32)));
    // Which digits are zeros, and which lanes negative: a bit each, for the slots' stores.
    lanes.zeroDigits = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(lanes.leading, _mm256_set1_epi8('0'))));
    const __m256i zero = _mm256_setzero_si256();
    lanes.negative = _mm256_movemask_pd(
        _mm256_castsi256_pd(_mm256_blendv_epi8(_mm256_cmpgt_epi64(zero, _mm256_slli_epi64(values, 32)),
                                               _mm256_cmpgt_epi64(zero, values), isDouble)));
    return lanes;
}

// A value's text from its sixteen digits (an int's eight, then nothing that counts), by its type
// and leading zeros: which digit goes to each of its 32 bytes (0x80 for none), the characters
// between them, and its length, the newline's included.
struct Layout {
    std::array<unsigned char, 32> order, characters;
    int length;
};
inline constexpr auto layouts = [] {
    std::array<std::array<Layout, 8>, 2> table{};
    for (int isDouble = 0; isDouble < 2; ++isDouble)
        for (int zeros = 0; zeros < 8; ++zeros) {
            Layout& l = table[isDouble][zeros];
            l.order.fill(0x80);
            const int lead = isDouble ? 4 : 8;  // the digits of the whole part, or of the int
            int n = 0;
            for (int d = zeros; d < lead; ++d)
                l.order[n++] = static_cast<unsigned char>(d);
            if (isDouble) {
                l.characters[n++] = '.';
                for (int d = 4; d < 16; ++d)
                    l.order[n++] = static_cast<unsigned char>(d);
            }
            l.characters[n++] = '\n';
            l.length = n;
            // Each 16-byte half of a shuffle picks from its own half: both hold the digits.
            for (int j = 16; j < 32; ++j)
                if (l.order[j] != 0x80)
                    l.order[j] = static_cast<unsigned char>(l.order[j] & 15);
        }
    return table;
}();

// Prints the numbers message at wire, of the given mask, and returns the text's end; or returns
// nullptr, having printed nothing that counts, when a value is one that the formatter's fast
// path does not take either (a double outside 4 <= |x| < 10^4 or whose twelfth decimal carries,
// an int of 10^8 or more in magnitude).
inline char* printValues(char* out, const unsigned char* wire, int mask)
{
    const Gather& where = gather[mask];
    // Each word's bytes reversed, for a double's; an int's as its little-endian word.
    const __m256i doubleOrder = _mm256_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3, 12, 13,
                                                14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    const __m256i intOrder = _mm256_set_epi8(-1, -1, -1, -1, 10, 8, 9, 11, -1, -1, -1, -1, 2, 0, 1, 3, -1, -1,
                                             -1, -1, 10, 8, 9, 11, -1, -1, -1, -1, 2, 0, 1, 3);
    const __m256i bits = _mm256_set_epi64x(8, 4, 2, 1);
    Lanes halves[2];
#pragma GCC unroll 2
    for (int half = 0; half < 2; ++half) {
        const __m256i bytes =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wire + (half ? where.second : 0)));
        const __m256i words = _mm256_permutevar8x32_epi32(
            bytes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(where.words[half].data())));
        const __m256i isDouble =
            _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_set1_epi64x(mask >> (4 * half)), bits), bits);
        const __m256i values = _mm256_blendv_epi8(_mm256_shuffle_epi8(words, intOrder),
                                                  _mm256_shuffle_epi8(words, doubleOrder), isDouble);
        halves[half] = lanesOf(values, isDouble);
    }
    if ((halves[0].refused | (halves[1].refused & 7)) != 0) [[unlikely]]
        return nullptr;

    const std::uint64_t zeroDigits = halves[0].zeroDigits | std::uint64_t{halves[1].zeroDigits} << 32;
    const int negative = halves[0].negative | halves[1].negative << 4;
#pragma GCC unroll 7
    for (int slot = 0; slot < valueSlots; ++slot) {
        const Lanes& lanes = halves[slot / 4];
        // The slot's sixteen digits, in both halves of a register.
        const __m256i digits = slot % 2 ? _mm256_unpackhi_epi64(lanes.leading, lanes.trailing)
                                        : _mm256_unpacklo_epi64(lanes.leading, lanes.trailing);
        const __m256i both = slot % 4 < 2 ? _mm256_permute2x128_si256(digits, digits, 0x00)
                                          : _mm256_permute2x128_si256(digits, digits, 0x11);
        // Leading zeros are the zero digits before the first other one; the number's last digit
        // always counts: the fourth of a double's whole part, the eighth of an int.
        const int isDouble = mask >> slot & 1;
        const auto significant =
            static_cast<std::uint32_t>(~zeroDigits >> (8 * slot) & 0xFF) | (0x80u >> (4 * isDouble));
        const Layout& layout = layouts[isDouble][_tzcnt_u32(significant)];
        const __m256i text = _mm256_or_si256(
            _mm256_shuffle_epi8(both,
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(layout.order.data()))),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(layout.characters.data())));
        *out = '-';
        out += negative >> slot & 1;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), text);
        out += layout.length;
    }
    return out;
}

// Copies a text's fixed maxTextLength + 1 bytes to out, and returns its length as a C string of
// at most n bytes: a NUL byte cuts it short.
inline int copyText(char* out, const unsigned char* text, int n)
{
    static_assert(maxTextLength + 1 == 4 * 32);
    auto nulsOf = [&](std::ptrdiff_t i) -> std::uint64_t {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + 32 * i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * i), bytes);
        return static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_setzero_si256())));
    };
    const std::uint64_t nuls[2] = {nulsOf(0) | nulsOf(1) << 32, nulsOf(2) | nulsOf(3) << 32};
    const std::uint64_t lowNul = nuls[0] & _bzhi_u64(~std::uint64_t{0}, n);
    const std::uint64_t highNul = nuls[1] & _bzhi_u64(~std::uint64_t{0}, n > 64 ? n - 64 : 0);
    if (lowNul)
        return static_cast<int>(_tzcnt_u64(lowNul));
    return highNul ? 64 + static_cast<int>(_tzcnt_u64(highNul)) : n;
}

}  // namespace avx2
