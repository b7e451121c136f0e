// The decoder's AVX2 path: a numbers message in two registers of four 64-bit lanes, its texts put
// together from the digits without a branch on the mask; a text in four 32-byte moves.
// Included inside the region of MSGSTREAM_AVX2_TARGET, after <immintrin.h>, stream.h and
// format.h; it prints what the scalar formatter prints, byte for byte, or leaves the message to it.
#pragma once

#include "client/vector/arithmetic.h"

namespace avx2 {

// An example, the stream's own: mask 0x05 and the values 1234.500015259255, 27034, 7.0, 5,
// 32767, 1 and 258, a double at bytes 0 and 12 and ints at 8, 20, 24, 28 and 32.
// - The plan: slots 0 to 3 come from the message's first 32 bytes, slots 4 to 6 from the 32 at
//   byte 24 (second). Its words are dwords of those: slot 0's are 1 and 0 (the double's low word
//   first), flagged as a double's; slot 1's 2 and 2; slot 2's 4 and 3, flagged; slot 3's 5 and 5;
//   then 0 and 0, 1 and 1, 2 and 2. One permute and one byte shuffle then leave each value whole
//   in its lane: a double's bits, an int's word twice.
// - The lanes: slot 0's leading digits are "12345000" (the whole part and the first four
//   decimals), its trailing "15259255"; slot 1's "00027034"; slot 2's "00070000" and
//   "00000000"; then "00000005", "00032767", "00000001" and "00000258".
// - The kinds: which of the leading digits are not zeros, a byte a lane, with the plan's stop at
//   a double's fourth digit and an int's eighth: 0x1F and bit 3 for slot 0, so no leading zero,
//   kind 8 + 0; 0xD8 for slot 1, three zeros, kind 3; 0x08 and bit 3 for slot 2, kind 8 + 3;
//   then kinds 7, 3, 7 and 5. No lane's top bit is set: no sign.
// - The layouts: kind 8 takes digits 0 to 3, the point, digits 4 to 15 and the newline,
//   "1234.500015259255\n", 18 bytes; kind 3 digits 3 to 7, "27034\n"; kind 11 digit 3, the point
//   and twelve decimals, "7.000000000000\n"; kind 7 digit 7, "5\n"; then "32767\n", "1\n" and
//   "258\n". Each is stored as 32 bytes from where the text before it ends.

// What a message's mask says, worked out once for each mask, one cache line each.
// words: the dword of each lane, for the two dword permutes (slots 0 to 3 from the message's first
// 32 bytes, slots 4 to 6 from the 32 bytes at slot 4), a double's two words swapped (they come
// most significant first), an int's word twice; a double's bytes are flagged by their top bit,
// which the permute ignores and the byte blend and the lane masks read.
// stops: each slot's bit in the byte of its lane among the two halves' 32-bit masks of nonzero
// leading digits, at its number's last digit, which always counts (an int's eighth, a double's
// fourth): the trailing zeros from the slot's byte on are its leading zeros. kinds: where the
// first of each slot's layouts lies, an int's 0 and a double's 8, as a byte offset.
constexpr int layoutSize = 64;  // a layout's bytes, see below
struct alignas(64) Plan {
    std::array<std::array<std::int8_t, 8>, 2> words;
    std::array<std::uint32_t, 2> stops;
    std::array<std::uint32_t, valueSlots> kinds;
    std::int32_t second;  // slot 4's offset
};
static_assert(sizeof(Plan) == 64, "a plan is one cache line");
inline constexpr auto plans = [] {
    std::array<Plan, paramMask + 1> table{};
    for (int mask = 0; mask <= paramMask; ++mask) {
        Plan& plan = table[mask];
        int at = 0;
        for (int slot = 0; slot < valueSlots; ++slot) {
            if (slot == 4)
                plan.second = at;
            const int word = (at - (slot < 4 ? 0 : plan.second)) / 4;
            std::int8_t* const lane = &plan.words[slot / 4][std::size_t{2} * (slot % 4)];
            const bool isDouble = mask >> slot & 1;
            const int flag = isDouble ? -128 : 0;
            lane[0] = static_cast<std::int8_t>(flag | (isDouble ? word + 1 : word));
            lane[1] = static_cast<std::int8_t>(flag | word);
            plan.stops[slot / 4] |= std::uint32_t{1} << (8 * (slot % 4) + (isDouble ? 3 : 7));
            plan.kinds[slot] = isDouble ? 8 * layoutSize : 0;
            at += isDouble ? doubleSize : intSize;
        }
    }
    return table;
}();

// The doubles that this path takes are the formatter's fast path's, 4 <= |x| < 10^4, worked out
// as it works them out: its constants, which are only numbers, serve here as they are.
using formatting::chunkScale;
using formatting::fixedBits;
using formatting::fixedMask;

// What the layouts assume of the formatter's texts for the values that this path takes: a double
// has at most four whole digits, then the point and twelve decimals; an int at most eight digits;
// each may have a sign and ends in a newline, 19 bytes at most for a double and 10 for an int.
constexpr int wholeDigits = 4, decimals = 12, intDigits = 8;
constexpr int doubleText = 19, intText = 10;
static_assert(doubleDecimals == decimals, "a double's layout has twelve decimals");
static_assert(formatting::fastBound == 1e4 && chunkScale == 10000 && formatting::chunkDigits == wholeDigits,
              "a double that this path takes has four whole digits at most, one chunk");
static_assert(decimals == 3 * formatting::chunkDigits, "the decimals are three chunks of four digits");
static_assert(intDigits == 2 * formatting::chunkDigits, "an int that this path takes is two chunks");
static_assert(doubleText == 1 + wholeDigits + 1 + decimals + 1 && intText == 1 + intDigits + 1,
              "sign, digits, point and newline");
static_assert(doubleText <= maxDoubleText + 1 && intText <= maxIntText + 1, "within the formatter's room");

// Bytes read from a message's first value byte on: 32 from slot 4, which lies at 32 at most.
constexpr int readPast = 64 - valueSlots * intSize;
static_assert(readPast <= maxTextLength + 1, "the loads stay within the window's slack");
// Each value's store of 32 bytes starts where the text before it ends, at doubleText bytes a value.
static_assert((valueSlots - 1) * doubleText + 1 + 32 <= valueSlots * (maxDoubleText + 1),
              "the stores stay within one message's room");

// The path's constants, a register's width each. They are read through a pointer that the compiler
// cannot see through, so that each is an operand in memory: worked out as immediates, they were
// rebuilt for every message and spilt, which cost more than the loads.
using Quad = std::array<std::int64_t, 4>;
struct Constants {
    alignas(32) Quad intOrder, doubleOrder, absolute, four, top, twice,
        fractionBias, mantissa, implicit, fraction, scale, halfMinusOne, one, large, intScale, hundreds,
        hundredsPair, highHalves, tens, tensPair, zeroChar;
};
constexpr Quad allLanes(std::int64_t v)
{
    return {v, v, v, v};
}
constexpr Quad words16(std::uint16_t v)
{
    return allLanes(static_cast<std::int64_t>(std::uint64_t{v} * 0x0001000100010001));
}
[[gnu::always_inline]] inline __m256i v(const Quad& q)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(q.data()));
}
inline constexpr Constants constants{
    // Each word's bytes reversed, for a double's; an int's as its little-endian word, twice.
    .intOrder = {0x0200010302000103, 0x0A08090B0A08090B, 0x0200010302000103, 0x0A08090B0A08090B},
    .doubleOrder = {0x0405060700010203, 0x0C0D0E0F08090A0B, 0x0405060700010203, 0x0C0D0E0F08090A0B},
    .absolute = allLanes(static_cast<std::int64_t>(~formatting::signBit)),
    .four = allLanes(formatting::fastLeastBits),
    .top = allLanes(formatting::fastBoundBits - 1),
    .twice = allLanes(0x0001000100010001),
    .fractionBias = allLanes(formatting::exponentBias + formatting::fractionBits - fixedBits),
    .mantissa = allLanes(formatting::hiddenBit - 1),
    .implicit = allLanes(formatting::hiddenBit),
    .fraction = allLanes(static_cast<std::int64_t>(fixedMask)),
    .scale = allLanes(chunkScale),
    .halfMinusOne = allLanes((std::int64_t{1} << (fixedBits - 1)) - 1),
    .one = allLanes(1),
    .large = allLanes(chunkScale - 1),
    .intScale = allLanes(arithmetic::quotientMultiplier),
    .hundreds = words16(arithmetic::hundredsMultiplier),
    .hundredsPair =
        allLanes(static_cast<std::int64_t>(std::uint64_t{arithmetic::pairMultiplier} * 0x100000001)),
    .highHalves = allLanes(static_cast<std::int64_t>(0xFFFF0000FFFF0000)),
    .tens = words16(arithmetic::tensMultiplier),
    .tensPair = words16(arithmetic::pairDigits),
    .zeroChar = allLanes(0x3030303030303030),
};

// The permutes and byte shuffles put each value in its lane as the stream's own readers read it,
// under every mask: a double's 64 bits; an int's word, twice.
constexpr bool wireOrderHolds()
{
    std::array<unsigned char, 64> wire{};
    for (std::size_t i = 0; i < wire.size(); ++i)
        wire[i] = static_cast<unsigned char>(i + 1);
    for (int mask = 0; mask <= paramMask; ++mask) {
        const Plan& plan = plans[mask];
        int at = 0;
        for (int slot = 0; slot < valueSlots; ++slot) {
            const int group = slot / 4, lane = slot % 4;
            const int from = group == 0 ? 0 : plan.second;
            // The bytes of the lane's half of the register, as the dword permute leaves them.
            std::array<unsigned char, 16> half{};
            for (int j = 0; j < 16; ++j) {
                const int word = plan.words[group][std::size_t{2} * (lane & ~1) + j / 4] & 7;
                half[j] = wire[from + 4 * word + j % 4];
            }
            const bool isDouble = plan.words[group][std::size_t{2} * lane] < 0;
            const auto control =
                static_cast<std::uint64_t>(isDouble ? constants.doubleOrder[lane] : constants.intOrder[lane]);
            std::uint64_t value = 0;
            for (int j = 0; j < 8; ++j) {
                const auto c = static_cast<unsigned char>(control >> (8 * j));
                value |= std::uint64_t{c & 0x80 ? 0u : half[c & 15]} << (8 * j);
            }
            const std::uint64_t expected =
                isDouble ? std::bit_cast<std::uint64_t>(doubleFromWire(&wire[at]))
                         : std::uint64_t{std::bit_cast<std::uint32_t>(intFromWire(&wire[at]))} * 0x100000001;
            if (value != expected || isDouble != (mask >> slot & 1))
                return false;
            at += isDouble ? doubleSize : intSize;
        }
    }
    return true;
}
static_assert(wireOrderHolds(), "each lane holds its value as the stream's readers read it");

// Each lane's two numbers below 10^4, one in each 32-bit half, as four digits each: the low
// half's first, by arithmetic::digitsByLanes in 16-bit lanes. Each number is first in both 16-bit
// halves of its word (one multiply by 0x10001, where a shift and an or took two instructions);
// the constants come from memory, so that the compiler does not turn their multiplies into shifts.
MSGSTREAM_PART __m256i digitsOf(const Constants& k, __m256i groups)
{
    const __m256i both = _mm256_mullo_epi32(groups, v(k.twice));
    const __m256i hundreds =
        _mm256_srli_epi16(_mm256_mulhi_epu16(both, v(k.hundreds)), arithmetic::hundredsShift - 16);
    const __m256i pairs = _mm256_add_epi16(_mm256_mullo_epi16(hundreds, v(k.hundredsPair)),
                                           _mm256_and_si256(both, v(k.highHalves)));
    const __m256i tens = _mm256_mulhi_epu16(pairs, v(k.tens));
    const __m256i digits =
        _mm256_sub_epi16(_mm256_slli_epi16(pairs, 8), _mm256_mullo_epi16(tens, v(k.tensPair)));
    return _mm256_add_epi8(digits, v(k.zeroChar));
}

// x * 10^4 for x below 2^50, from two 32 x 32 -> 64 bit products.
MSGSTREAM_PART __m256i times10To4(const Constants& k, __m256i x)
{
    const __m256i low = _mm256_mul_epu32(x, v(k.scale));
    const __m256i high = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), v(k.scale));
    return _mm256_add_epi64(low, _mm256_slli_epi64(high, 32));
}

// Four lanes worked out both as doubles and as ints, the formatter's fast paths in lanes, and
// blended by type: their digits (a double's whole part and first four decimals, then its other
// eight; an int's eight), which digits are not zeros, the lanes' signs, and which lanes hold a value
// that the fast paths refuse.
struct Lanes {
    __m256i leading, trailing;
    std::uint32_t nonzeroDigits;
    int signs, refused;
};

MSGSTREAM_PART Lanes lanesOf(const Constants& k, const unsigned char* wire, const std::int8_t* words)
{
    const __m256i order = _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(words)));
    const __m256i isDouble = order;  // every byte of a double's lane has its top bit set, for the blends
    const __m256i values = _mm256_shuffle_epi8(
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(wire)), order),
        _mm256_blendv_epi8(v(k.intOrder), v(k.doubleOrder), order));

    const __m256i magnitude = _mm256_and_si256(values, v(k.absolute));
    const __m256i outside =
        _mm256_or_si256(_mm256_cmpgt_epi64(v(k.four), magnitude), _mm256_cmpgt_epi64(magnitude, v(k.top)));
    // |x| * 2^50, below 2^64 as |x| is below 10^4: the whole part above bit 50, the fraction below.
    const __m256i m = _mm256_or_si256(_mm256_and_si256(magnitude, v(k.mantissa)), v(k.implicit));
    const __m256i fixed = _mm256_sllv_epi64(
        m, _mm256_sub_epi64(_mm256_srli_epi64(magnitude, formatting::fractionBits), v(k.fractionBias)));
    const __m256i whole = _mm256_srli_epi64(fixed, fixedBits);
    __m256i rest = _mm256_and_si256(fixed, v(k.fraction));
    rest = times10To4(k, rest);
    const __m256i first = _mm256_srli_epi64(rest, fixedBits);
    rest = times10To4(k, _mm256_and_si256(rest, v(k.fraction)));
    const __m256i second = _mm256_srli_epi64(rest, fixedBits);
    rest = times10To4(k, _mm256_and_si256(rest, v(k.fraction)));
    __m256i third = _mm256_srli_epi64(rest, fixedBits);
    // Rounded half to even on the rest, as roundHalfEven.
    const __m256i half = _mm256_add_epi64(v(k.halfMinusOne), _mm256_and_si256(third, v(k.one)));
    third = _mm256_add_epi64(
        third, _mm256_srli_epi64(_mm256_add_epi64(_mm256_and_si256(rest, v(k.fraction)), half), fixedBits));
    const __m256i carries = _mm256_cmpeq_epi64(third, v(k.scale));

    // The ints, in both words of each lane, so that the lane's top bit is the sign, as a double's:
    // the magnitude's high and low four digits, from the low word. Its quotient by 10^4 tells one
    // of 10^8 and more, the least int's 2^31 too.
    const __m256i intMagnitude = _mm256_abs_epi32(values);
    const __m256i high =
        _mm256_srli_epi64(_mm256_mul_epu32(intMagnitude, v(k.intScale)), arithmetic::quotientShift);
    const __m256i low = _mm256_sub_epi64(intMagnitude, _mm256_mul_epu32(high, v(k.scale)));

    const __m256i large = _mm256_cmpgt_epi64(high, v(k.large));  // 10^8 and more
    const __m256i refused = _mm256_blendv_epi8(large, _mm256_or_si256(outside, carries), isDouble);

    Lanes lanes;
    lanes.refused = _mm256_movemask_pd(_mm256_castsi256_pd(refused));
    lanes.leading =
        digitsOf(k, _mm256_blendv_epi8(_mm256_or_si256(high, _mm256_slli_epi64(low, 32)),
                                       _mm256_or_si256(whole, _mm256_slli_epi64(first, 32)), isDouble));
    lanes.trailing = digitsOf(k, _mm256_or_si256(second, _mm256_slli_epi64(third, 32)));
    lanes.nonzeroDigits =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(lanes.leading, v(k.zeroChar))));
    lanes.signs = _mm256_movemask_pd(_mm256_castsi256_pd(values));
    return lanes;
}

// A value's text from its sixteen digits (an int's eight, then nothing that counts), by its type
// and leading zeros (an int's 0 to 7, a double's 8 to 11, 8 and its zeros): which digit goes to
// each of its 32 bytes (0x80 for none), and the characters between them; the text's length, the
// newline's included, in the last byte of the characters, which lies past every text.
struct alignas(layoutSize) Layout {
    std::array<unsigned char, 32> order, characters;
};
inline constexpr auto layouts = [] {
    std::array<Layout, 12> table{};
    for (int kind = 0; kind < 12; ++kind) {
        Layout& l = table[kind];
        const bool isDouble = kind >= 8;
        const int zeros = kind % 8;
        l.order.fill(0x80);
        const int lead = isDouble ? wholeDigits : intDigits;  // the digits of the whole part, or of the int
        int n = 0;
        for (int d = zeros; d < lead; ++d)
            l.order[n++] = static_cast<unsigned char>(d);
        if (isDouble) {
            l.characters[n++] = '.';
            for (int d = wholeDigits; d < wholeDigits + decimals; ++d)
                l.order[n++] = static_cast<unsigned char>(d);
        }
        l.characters[n++] = '\n';
        l.characters[31] = static_cast<unsigned char>(n);
        // Each 16-byte half of a shuffle picks from its own half: both hold the digits.
        for (int j = 16; j < 32; ++j)
            if (l.order[j] != 0x80)
                l.order[j] = static_cast<unsigned char>(l.order[j] & 15);
    }
    return table;
}();
static_assert(sizeof(Layout) == layoutSize, "a kind steps through the layouts by their size");
// The example at the top, as the tables have it.
static_assert(plans[0x05].second == 24 && plans[0x05].words[0][0] == (-128 | 1) &&
                  plans[0x05].words[0][5] == (-128 | 3) && plans[0x05].stops[0] == 0x80088008 &&
                  plans[0x05].kinds[2] == 8 * layoutSize && layouts[8].characters[31] == 18 &&
                  layouts[3].characters[31] == 6 && layouts[11].characters[31] == 15,
              "the example's plan and layouts");

// Prints a slot's value from its lanes, by its layout (at that byte offset) and sign, and returns
// the text's end.
MSGSTREAM_PART char* printSlot(char* out, const Lanes& lanes, int slot, std::uint32_t offset,
                               std::uint32_t negative)
{
    // The slot's sixteen digits, in both halves of a register.
    const __m256i digits = slot % 2 ? _mm256_unpackhi_epi64(lanes.leading, lanes.trailing)
                                    : _mm256_unpacklo_epi64(lanes.leading, lanes.trailing);
    const __m256i both =
        slot % 4 < 2 ? _mm256_permute4x64_epi64(digits, 0x44) : _mm256_permute4x64_epi64(digits, 0xEE);
    const unsigned char* layout = reinterpret_cast<const unsigned char*>(layouts.data()) + offset;
    const __m256i text = _mm256_or_si256(
        _mm256_shuffle_epi8(both, _mm256_load_si256(reinterpret_cast<const __m256i*>(layout))),
        _mm256_load_si256(reinterpret_cast<const __m256i*>(layout + 32)));
    *out = '-';
    out += negative;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), text);
    return out + layout[63];
}

// Prints the numbers message at wire, of the given mask, and returns the text's end; or returns
// nullptr, having printed nothing that counts, when a value is one that the formatter's fast
// path does not take either (a double outside 4 <= |x| < 10^4 or whose twelfth decimal carries,
// an int of 10^8 or more in magnitude).
MSGSTREAM_PART char* printValues(char* out, const unsigned char* wire, int mask)
{
    const Constants* k = &constants;
    asm("" : "+r"(k));  // each constant an operand in memory
    const Plan& plan = plans[mask];
    const Lanes low = lanesOf(*k, wire, plan.words[0].data());
    asm("" : "+r"(k));  // and again, so that the halves do not keep them in registers, spilt
    const Lanes high = lanesOf(*k, wire + plan.second, plan.words[1].data());
    if ((low.refused | (high.refused & 7)) != 0) [[unlikely]]
        return nullptr;

    // Each slot's layout is its kind's first, stepped on by its number's leading zeros: the trailing
    // zeros of the digit mask from the slot's byte on. Whether it is negative is its lane's top bit.
    // Shifts, counts and adds: no bit deposit or extract, which some CPUs with AVX2 microcode.
    const std::uint32_t leads[2] = {low.nonzeroDigits | plan.stops[0], high.nonzeroDigits | plan.stops[1]};
    const auto negative = static_cast<std::uint32_t>(low.signs | high.signs << 4);
#pragma GCC unroll 7
    for (int slot = 0; slot < valueSlots; ++slot)
        out = printSlot(out, slot < 4 ? low : high, slot,
                        plan.kinds[slot] + _tzcnt_u32(leads[slot / 4] >> (8 * (slot % 4))) * layoutSize,
                        negative >> slot & 1);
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
    return arithmetic::textLength(nulsOf(0) | nulsOf(1) << 32, nulsOf(2) | nulsOf(3) << 32, n,
                                  _bzhi_u64(~std::uint64_t{0}, n),
                                  _bzhi_u64(~std::uint64_t{0}, arithmetic::pastHalf(n)));
}

}  // namespace avx2
