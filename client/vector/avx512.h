// The decoder's AVX-512 path: a numbers message in eight 64-bit lanes, a text in two 64-byte moves.
// Included inside the region of MSGSTREAM_AVX512_TARGET, after <immintrin.h>, stream.h and
// format.h; it prints what the scalar formatter prints, byte for byte, or leaves the message to it.
#pragma once

#include "client/vector/arithmetic.h"

namespace avx512 {

// The message's values, one to a lane, gathered by one byte permute of its 64 bytes: a double's
// eight bytes reversed (they come most significant first), an int's four in the order that makes
// its little-endian word (they come as bits 16-23, 8-15, 24-31, 0-7). Lane 7 is left empty.
inline constexpr auto gather = [] {
    std::array<std::array<unsigned char, 64>, paramMask + 1> table{};
    for (int mask = 0; mask <= paramMask; ++mask) {
        int at = 0;
        for (std::size_t slot = 0; slot < valueSlots; ++slot) {
            unsigned char* lane = &table[mask][8 * slot];
            if (mask >> slot & 1) {
                for (int j = 0; j < 8; ++j)
                    lane[j] = static_cast<unsigned char>(at + 7 - j);
                at += doubleSize;
            } else {
                const int order[4] = {3, 1, 0, 2};
                for (int j = 0; j < 4; ++j)
                    lane[j] = static_cast<unsigned char>(at + order[j]);
                at += intSize;
            }
        }
    }
    return table;
}();

// The gather puts each value in its lane as the stream's own readers read it, under every mask:
// a double's 64 bits, an int's word in the low half.
constexpr bool gatherHolds()
{
    std::array<unsigned char, 64> wire{};
    for (std::size_t i = 0; i < wire.size(); ++i)
        wire[i] = static_cast<unsigned char>(i + 1);
    for (int mask = 0; mask <= paramMask; ++mask) {
        int at = 0;
        for (int slot = 0; slot < valueSlots; ++slot) {
            std::uint64_t value = 0;
            for (int j = 0; j < 8; ++j)
                value |= std::uint64_t{wire[gather[mask][std::size_t{8} * slot + j] & 63]} << (8 * j);
            const bool isDouble = mask >> slot & 1;
            if (isDouble ? value != std::bit_cast<std::uint64_t>(doubleFromWire(&wire[at]))
                         : static_cast<std::uint32_t>(value) !=
                               std::bit_cast<std::uint32_t>(intFromWire(&wire[at])))
                return false;
            at += isDouble ? doubleSize : intSize;
        }
    }
    return true;
}
static_assert(gatherHolds(), "each lane holds its value as the stream's readers read it");

// The doubles that this path takes are the formatter's fast path's, 4 <= |x| < 10^4, worked out
// as it works them out: its constants, which are only numbers, serve here as they are.
using formatting::chunkScale;
using formatting::fastBoundBits;
using formatting::fastLeastBits;
// The multiply-adds take operands of 52 bits and split each product there: the fraction is a
// fixed-point number of that many bits, two more than the formatter's (see printValues).
constexpr int ifmaBits = 52;
static_assert(ifmaBits >= formatting::fixedBits, "the fraction's bits fit the multiply-adds");

// Bytes read from a message's first value byte on: its 64, at most this many past the shortest
// message's end. The window keeps maxTextLength + 1 bytes after its end for a text's fixed copy.
constexpr int readPast = 64 - valueSlots * intSize;
static_assert(readPast <= maxTextLength + 1, "the gather stays within the window's slack");

// Four stores of 64 bytes, each from where the text before it ends: the room asked of out.
constexpr int writeReach = 4 * 64;
static_assert(writeReach <= valueSlots * (maxDoubleText + 1), "the stores stay within one message's room");

// Each value's text is put together in 32 bytes, two values to a register, by one permute of
// two registers: the digits, with the characters around them in lane 7 of the first (the sign
// at byte 56, the point at 57, the newline at 58). A double's: sign, four digits of the whole
// part, point, twelve decimals, newline; an int's: sign, eight digits, newline. The bytes kept
// (the sign if negative, the digits from the first significant one on, what follows) are then
// squeezed together by one compress.
constexpr unsigned char signAt = 56, pointAt = 57, newlineAt = 58;
// What the templates assume of the formatter's texts for the values that this path takes: at
// most four whole digits, the point and twelve decimals, 19 bytes with sign and newline; an int's
// at most eight digits, 10 bytes. A text's end in its 32 bytes:
constexpr int wholeDigits = 4, decimals = 12, intDigits = 8;
constexpr int doubleEnd = 19, intEnd = 10;
static_assert(doubleDecimals == decimals, "a double's template has twelve decimals");
static_assert(formatting::fastBound == 1e4 && chunkScale == 10000 && formatting::chunkDigits == wholeDigits,
              "a double that this path takes has four whole digits at most, one chunk");
static_assert(decimals == 3 * formatting::chunkDigits, "the decimals are a lane's first chunk and two more");
static_assert(intDigits == 2 * formatting::chunkDigits, "an int that this path takes is two chunks");
static_assert(doubleEnd == 1 + wholeDigits + 1 + decimals + 1 && intEnd == 1 + intDigits + 1,
              "sign, digits, point and newline");
static_assert(doubleEnd <= 32 && doubleEnd <= maxDoubleText + 1 && intEnd <= maxIntText + 1,
              "a text in its 32 bytes, within the formatter's room");
struct Templates {
    std::array<std::array<unsigned char, 64>, 4> doubles, ints;
};
inline constexpr Templates templates = [] {
    Templates t{};
    for (std::size_t slot = 0; slot < 8; ++slot) {
        unsigned char* d = &t.doubles[slot / 2][32 * (slot % 2)];
        unsigned char* i = &t.ints[slot / 2][32 * (slot % 2)];
        const int digits =
            static_cast<int>(8 * slot);  // the lane's first digit in either register; +64 in the second
        constexpr int chunk = formatting::chunkDigits;
        d[0] = signAt;
        for (int j = 0; j < wholeDigits; ++j)
            d[1 + j] = static_cast<unsigned char>(digits + j);
        d[1 + wholeDigits] = pointAt;
        for (int j = 0; j < chunk; ++j)
            d[2 + wholeDigits + j] = static_cast<unsigned char>(digits + wholeDigits + j);
        for (int j = 0; j < decimals - chunk; ++j)
            d[2 + wholeDigits + chunk + j] = static_cast<unsigned char>(64 + digits + j);
        d[doubleEnd - 1] = newlineAt;
        i[0] = signAt;
        for (int j = 0; j < intDigits; ++j)
            i[1 + j] = static_cast<unsigned char>(digits + j);
        i[intEnd - 1] = newlineAt;
    }
    return t;
}();

// Which half of a register is a double's, for the two slots of a pair.
inline constexpr std::uint64_t pairOfDoubles[4] = {0, 0xFFFFFFFF, 0xFFFFFFFF00000000, ~std::uint64_t{0}};

// Each lane's two numbers below 10^4, one in each 32-bit half, as four digits each: the low
// half's first, by arithmetic::digitsByLanes in 16-bit lanes.
// A constant that the compiler cannot see into, so that a multiply by it stays one multiply:
// without link-time optimisation, gcc 12 turns a multiply by 2559 into four shifts and adds.
[[gnu::always_inline]] inline __m512i opaque(__m512i constant)
{
    asm("" : "+v"(constant));
    return constant;
}

MSGSTREAM_PART __m512i digitsOf(__m512i groups)
{
    const __m512i both = _mm512_or_si512(groups, _mm512_slli_epi32(groups, 16));
    const __m512i hundreds =
        _mm512_srli_epi16(_mm512_mulhi_epu16(both, _mm512_set1_epi16(arithmetic::hundredsMultiplier)),
                          arithmetic::hundredsShift - 16);
    const __m512i pairs = _mm512_add_epi16(
        _mm512_mullo_epi16(hundreds, opaque(_mm512_set1_epi32(static_cast<int>(arithmetic::pairMultiplier)))),
        _mm512_and_si512(both, _mm512_set1_epi32(static_cast<int>(0xFFFF0000))));
    const __m512i tens = _mm512_mulhi_epu16(pairs, _mm512_set1_epi16(arithmetic::tensMultiplier));
    const __m512i digits =
        _mm512_sub_epi16(_mm512_slli_epi16(pairs, 8),
                         _mm512_mullo_epi16(tens, opaque(_mm512_set1_epi16(arithmetic::pairDigits))));
    return _mm512_add_epi8(digits, _mm512_set1_epi8('0'));
}

// A number's digits from its leading zero bits: a number with z of them is at least 2^(63 - z),
// whose digits less one, k, are digitsBelow[z]; it has k + 1 digits, or k + 2 from 10^(k + 1),
// powersAbove[k], on, as it is below twice that least number.
inline constexpr auto powersAbove = [] {
    std::array<std::uint64_t, 8> powers{};
    std::uint64_t power = 10;
    for (auto& p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();
inline constexpr auto digitsBelow = [] {
    std::array<unsigned char, 64> guesses{};
    for (int zeros = 0; zeros < 64; ++zeros) {
        // The least number with these leading zeros is 2^(63 - zeros): its digits less one.
        unsigned char k = 0;
        for (std::uint64_t least = std::uint64_t{1} << (63 - zeros); least >= 10; least /= 10)
            ++k;
        guesses[zeros] = zeros >= 37 ? k : 7;  // 2^27 > 10^8: beyond that only refused lanes
    }
    return guesses;
}();

// A double's parts: whether it is in the fast range, its whole part, and its fraction as a
// 52-bit fixed-point number, four times the formatter's 50-bit one: each product with 10^4 has
// the same next four decimals above bit 52, and four times the rest below.
struct Parts {
    __m512i whole, fraction;
    __mmask8 inRange;
};
MSGSTREAM_PART Parts partsOf(__m512i values)
{
    // m * 2^-s, 39 <= s <= 50.
    const __m512i magnitude = _mm512_and_si512(values, _mm512_set1_epi64(~formatting::signBit));
    const __mmask8 inRange =
        _mm512_cmplt_epu64_mask(_mm512_sub_epi64(magnitude, _mm512_set1_epi64(fastLeastBits)),
                                _mm512_set1_epi64(fastBoundBits - fastLeastBits));
    const __m512i s = _mm512_sub_epi64(_mm512_set1_epi64(formatting::exponentBias + formatting::fractionBits),
                                       _mm512_srli_epi64(magnitude, formatting::fractionBits));
    const __m512i m =
        _mm512_or_si512(_mm512_and_si512(magnitude, _mm512_set1_epi64(formatting::hiddenBit - 1)),
                        _mm512_set1_epi64(formatting::hiddenBit));
    const __m512i whole = _mm512_srlv_epi64(m, s);
    const __m512i fraction52 = _mm512_set1_epi64((std::uint64_t{1} << ifmaBits) - 1);
    const __m512i fraction =
        _mm512_and_si512(_mm512_sllv_epi64(m, _mm512_sub_epi64(_mm512_set1_epi64(ifmaBits), s)), fraction52);
    return {whole, fraction, inRange};
}

// A double's lanes: its whole part and three times four decimals, and whether the fast path
// refuses it (outside 4 <= |x| < 10^4, or its twelfth decimal carries).
struct Doubles {
    __m512i whole, first, second, third;
    __mmask8 refused;
};
MSGSTREAM_PART Doubles doublesOf(const Parts& p)
{
    const __m512i& fraction = p.fraction;
    const __m512i scale = _mm512_set1_epi64(chunkScale);
    const __m512i zero = _mm512_setzero_si512();
    const __m512i first = _mm512_madd52hi_epu64(zero, fraction, scale);
    __m512i rest = _mm512_madd52lo_epu64(zero, fraction, scale);
    const __m512i second = _mm512_madd52hi_epu64(zero, rest, scale);
    rest = _mm512_madd52lo_epu64(zero, rest, scale);
    __m512i third = _mm512_madd52hi_epu64(zero, rest, scale);
    rest = _mm512_madd52lo_epu64(zero, rest, scale);
    // Rounded half to even on the rest, as roundHalfEven: a rest of four times the formatter's
    // reaches the same side of a half.
    const __m512i half = _mm512_add_epi64(_mm512_set1_epi64((std::uint64_t{1} << (ifmaBits - 1)) - 1),
                                          _mm512_and_si512(third, _mm512_set1_epi64(1)));
    third = _mm512_add_epi64(third, _mm512_srli_epi64(_mm512_add_epi64(rest, half), ifmaBits));
    const __mmask8 carries = _mm512_cmpeq_epi64_mask(third, _mm512_set1_epi64(chunkScale));
    return {p.whole, first, second, third, static_cast<__mmask8>(~p.inRange | carries)};
}

// An int's lanes, sign-extended: the magnitude's high and low four digits, and whether it is
// 10^8 or more.
struct Ints {
    __m512i ints, magnitude, high, low;
    __mmask8 large;
};
MSGSTREAM_PART Ints intsOf(__m512i values)
{
    const __m512i ints = _mm512_srai_epi64(_mm512_slli_epi64(values, 32), 32);
    const __m512i intMagnitude = _mm512_abs_epi64(ints);
    const __mmask8 large =
        _mm512_cmpge_epu64_mask(intMagnitude, _mm512_set1_epi64(std::int64_t{chunkScale} * chunkScale));
    const __m512i high =
        _mm512_srli_epi64(_mm512_mul_epu32(intMagnitude, _mm512_set1_epi64(arithmetic::quotientMultiplier)),
                          arithmetic::quotientShift);
    const __m512i low = _mm512_sub_epi64(intMagnitude, _mm512_mul_epu32(high, _mm512_set1_epi64(chunkScale)));
    return {ints, intMagnitude, high, low, large};
}

// The bytes kept of each value's 32: the sign if negative, then from the first significant digit
// to the end; leading zeros from the number that leads, the whole part's of four digits or the
// int's of eight.
MSGSTREAM_PART __m512i keptOf(__mmask8 doubles, const Doubles& d, const Ints& i, __m512i values)
{
    const __m512i lead = _mm512_mask_blend_epi64(doubles, i.magnitude, d.whole);
    const __m512i one = _mm512_set1_epi64(1);
    const __m512i guess =
        _mm512_and_si512(_mm512_permutexvar_epi8(_mm512_lzcnt_epi64(_mm512_or_si512(lead, one)),
                                                 _mm512_loadu_si512(digitsBelow.data())),
                         _mm512_set1_epi64(0xFF));
    const __mmask8 more = _mm512_cmpge_epu64_mask(
        lead, _mm512_permutexvar_epi64(guess, _mm512_loadu_si512(powersAbove.data())));
    __m512i zeros =
        _mm512_sub_epi64(_mm512_mask_blend_epi64(doubles, _mm512_set1_epi64(7), _mm512_set1_epi64(3)), guess);
    zeros = _mm512_mask_sub_epi64(zeros, more, zeros, one);
    const __mmask8 negative =
        _mm512_cmplt_epi64_mask(_mm512_mask_blend_epi64(doubles, i.ints, values), _mm512_setzero_si512());
    const __m512i end =
        _mm512_mask_blend_epi64(doubles, _mm512_set1_epi64(intEnd), _mm512_set1_epi64(doubleEnd));
    return _mm512_maskz_or_epi64(
        0x7F,
        _mm512_sub_epi64(_mm512_sllv_epi64(one, end), _mm512_sllv_epi64(one, _mm512_add_epi64(zeros, one))),
        _mm512_maskz_mov_epi64(negative, one));
}

// The four pairs of texts, each put together by one permute and squeezed by one compress.
MSGSTREAM_PART char* printPairs(char* out, int mask, __m512i a, __m512i b, __m512i kept)
{
    // Each pair's 64 bits of kept bytes, taken out of the register, not stored and read back: an
    // array on the stack would have a build with stack protection check a canary.
    const __m256i keep = _mm512_cvtepi64_epi32(kept);
    const __m128i low = _mm256_castsi256_si128(keep), high = _mm256_extracti128_si256(keep, 1);
    auto print = [&](int pair, std::uint64_t bytes) {
        const __m512i order = _mm512_mask_blend_epi8(_cvtu64_mask64(pairOfDoubles[mask >> (2 * pair) & 3]),
                                                     _mm512_loadu_si512(templates.ints[pair].data()),
                                                     _mm512_loadu_si512(templates.doubles[pair].data()));
        const __m512i text = _mm512_permutex2var_epi8(a, order, b);
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(_cvtu64_mask64(bytes), text));
        out += _mm_popcnt_u64(bytes);
    };
    print(0, static_cast<std::uint64_t>(_mm_cvtsi128_si64(low)));
    print(1, static_cast<std::uint64_t>(_mm_extract_epi64(low, 1)));
    print(2, static_cast<std::uint64_t>(_mm_cvtsi128_si64(high)));
    print(3, static_cast<std::uint64_t>(_mm_extract_epi64(high, 1)));
    return out;
}

// Prints the numbers message at wire, of the given mask, and returns the text's end; or returns
// nullptr, having printed nothing that counts, when a value is one that the formatter's fast
// path does not take either (a double outside 4 <= |x| < 10^4 or whose twelfth decimal carries,
// an int of 10^8 or more in magnitude). The arithmetic is the formatter's fast path, in lanes.
MSGSTREAM_PART char* printValues(char* out, const unsigned char* wire, int mask)
{
    const __m512i bytes = _mm512_loadu_si512(wire);
    const __m512i values = _mm512_permutexvar_epi8(_mm512_loadu_si512(gather[mask].data()), bytes);
    const auto doubles = static_cast<__mmask8>(mask);
    const Doubles d = doublesOf(partsOf(values));
    const Ints i = intsOf(values);
    const __mmask8 refused = ((doubles & d.refused) | (~doubles & i.large)) & 0x7F;
    if (refused) [[unlikely]]
        return nullptr;

    // The digits: a double's whole part and first decimals, then its other eight decimals; an
    // int's eight digits.
    const __m512i leading =
        _mm512_mask_blend_epi64(doubles, _mm512_or_si512(i.high, _mm512_slli_epi64(i.low, 32)),
                                _mm512_or_si512(d.whole, _mm512_slli_epi64(d.first, 32)));
    const __m512i characters = _mm512_set1_epi64('-' | '.' << 8 | '\n' << 16);  // bytes 56, 57, 58
    const __m512i a = _mm512_mask_blend_epi64(0x80, digitsOf(leading), characters);
    const __m512i b = digitsOf(_mm512_or_si512(d.second, _mm512_slli_epi64(d.third, 32)));
    return printPairs(out, mask, a, b, keptOf(doubles, d, i, values));
}

// Copies a text's fixed maxTextLength + 1 bytes to out, and returns its length as a C string of
// at most n bytes: a NUL byte cuts it short.
inline int copyText(char* out, const unsigned char* text, int n)
{
    static_assert(maxTextLength + 1 == 2 * 64);
    const __m512i low = _mm512_loadu_si512(text);
    const __m512i high = _mm512_loadu_si512(text + 64);
    _mm512_storeu_si512(out, low);
    _mm512_storeu_si512(out + 64, high);
    return arithmetic::textLength(
        _cvtmask64_u64(_mm512_testn_epi8_mask(low, low)), _cvtmask64_u64(_mm512_testn_epi8_mask(high, high)),
        n, _bzhi_u64(~std::uint64_t{0}, n), _bzhi_u64(~std::uint64_t{0}, arithmetic::pastHalf(n)));
}

}  // namespace avx512
