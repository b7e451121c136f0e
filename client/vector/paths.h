// Which of the decoder's paths this build has, what each asks of the CPU, and the one that runs.
//
// The vector paths are built for x86-64 with glibc 2.33 or later, whose loader has already worked
// out what the CPU and the operating system let a program use: CPU_FEATURE_ACTIVE reads that
// record. Running CPUID again would cost each start several exits to the host on a virtual
// machine, and libgcc's detection (__builtin_cpu_supports, target_clones, ifunc) does just that.
// Because the record is glibc's, its tunables choose a lower path: GLIBC_TUNABLES=
// glibc.cpu.hwcaps=-AVX512F leaves AVX2, and -AVX512F,-AVX2 the baseline.
#pragma once

#include <array>
#include <cstddef>
#include <cstdlib>  // any C library header: it tells which C library this is
#include <cstring>
#include <string_view>

#if !defined(MSGSTREAM_NO_VECTOR_PATHS) && defined(__x86_64__) && defined(__GLIBC__) &&                      \
    (defined(__GNUC__) || defined(__clang__)) && __has_include(<sys/platform/x86.h>)
#if __GLIBC_PREREQ(2, 33)
#define MSGSTREAM_VECTOR_PATHS 1
#endif
#endif

#if MSGSTREAM_VECTOR_PATHS
#include <immintrin.h>  // outside every target region: its functions carry targets of their own
// glibc's header spells its results _Bool, which clang's strict C++ modes do not know.
#if defined(__clang__) && !defined(_Bool)
#define _Bool bool  // NOLINT(bugprone-reserved-identifier)
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif

// The instruction sets of each path's target region; the path table below asks for the same ones.
#define MSGSTREAM_AVX512_TARGET                                                                              \
    "avx512f,avx512bw,avx512cd,avx512vl,avx512vbmi,avx512vbmi2,avx512ifma,bmi,bmi2,popcnt"
#define MSGSTREAM_AVX2_TARGET "avx2,bmi,bmi2,popcnt"

// A region whose functions are all compiled for the instruction sets named; everything defined
// before it stays baseline code, so no inline function shared with baseline code is ever emitted
// with vector instructions under the name that baseline code calls.
#define MSGSTREAM_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define MSGSTREAM_TARGET_BEGIN(isa)                                                                          \
    MSGSTREAM_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define MSGSTREAM_TARGET_END MSGSTREAM_PRAGMA(clang attribute pop)
#else
// gcc 12's intrinsics start some results from a vector that is left undefined on purpose, and
// with its warnings about that on, a build whose warnings are errors would stop at every use.
#define MSGSTREAM_QUIET_UNDEFINED                                                                            \
    MSGSTREAM_PRAGMA(GCC diagnostic ignored "-Wuninitialized")                                               \
    MSGSTREAM_PRAGMA(GCC diagnostic ignored "-Wmaybe-uninitialized")
#define MSGSTREAM_TARGET_BEGIN(isa)                                                                          \
    MSGSTREAM_PRAGMA(GCC push_options)                                                                       \
    MSGSTREAM_PRAGMA(GCC target(isa)) MSGSTREAM_PRAGMA(GCC diagnostic push) MSGSTREAM_QUIET_UNDEFINED
#define MSGSTREAM_TARGET_END MSGSTREAM_PRAGMA(GCC diagnostic pop) MSGSTREAM_PRAGMA(GCC pop_options)
#endif
#endif

enum class Path { baseline, avx2, avx512 };

// A CPU feature as glibc's record names it (the name that its tunables mask, where they have
// one) and its index in that record.
struct Feature {
    const char* name;
    unsigned int index;
};

// A path: its name, the instruction sets of its target region, and the features of glibc's record
// that it runs on, every one that its region lets the compiler use. Nothing else says what a path
// needs: the choice, the --version line and the tests all read these rows.
struct PathRow {
    Path path;
    const char* name;
    const char* target;
    std::array<Feature, 11> features;
    int featureCount;
};

#if MSGSTREAM_VECTOR_PATHS
#define MSGSTREAM_FEATURE(name) (Feature{#name, x86_cpu_##name})
#endif

// The paths, the highest first: the first whose every feature is active runs.
inline constexpr std::array pathRows = {
#if MSGSTREAM_VECTOR_PATHS
    // AVX-512F implies AVX2 in the compiler's targets, so the region uses it and so asks for it.
    PathRow{Path::avx512,
            "avx512",
            MSGSTREAM_AVX512_TARGET,
            {MSGSTREAM_FEATURE(AVX2), MSGSTREAM_FEATURE(AVX512F), MSGSTREAM_FEATURE(AVX512BW),
             MSGSTREAM_FEATURE(AVX512CD), MSGSTREAM_FEATURE(AVX512VL), MSGSTREAM_FEATURE(AVX512_IFMA),
             MSGSTREAM_FEATURE(AVX512_VBMI), MSGSTREAM_FEATURE(AVX512_VBMI2), MSGSTREAM_FEATURE(BMI1),
             MSGSTREAM_FEATURE(BMI2), MSGSTREAM_FEATURE(POPCNT)},
            11},
    PathRow{Path::avx2,
            "avx2",
            MSGSTREAM_AVX2_TARGET,
            {MSGSTREAM_FEATURE(AVX2), MSGSTREAM_FEATURE(BMI1), MSGSTREAM_FEATURE(BMI2),
             MSGSTREAM_FEATURE(POPCNT)},
            4},
#endif
    PathRow{Path::baseline, "baseline", "", {}, 0},
};

// Whether glibc's record lets this program use the feature: the CPU has it, the system keeps its
// state, and no tunable masks it.
inline bool featureActive(const Feature& feature)
{
#if MSGSTREAM_VECTOR_PATHS
    return x86_cpu_active(feature.index);
#else
    static_cast<void>(feature);  // no row here asks for one
    return false;
#endif
}

// Whether every feature of the row is active.
inline bool pathAllowed(const PathRow& row)
{
    for (int i = 0; i < row.featureCount; ++i)
        if (!featureActive(row.features[i]))
            return false;
    return true;
}

// The row of the best path that this build has and glibc's record allows.
inline const PathRow& decoderPathRow()
{
    for (const PathRow& row : pathRows)
        if (pathAllowed(row))
            return row;
    return pathRows.back();
}

inline Path decoderPath()
{
    return decoderPathRow().path;
}

// The line that client --version adds, for a script to grep: the path that runs and the features
// it rests on, as "decoder path: avx2 (AVX2 BMI1 BMI2 POPCNT)".
inline std::string_view decoderPathLine()
{
    static char line[256];
    const PathRow& row = decoderPathRow();
    std::size_t n = 0;
    auto add = [&](std::string_view piece) {
        // The table's own names, well within the line; no string_view::copy, whose throw would load
        // the C++ runtime at every start of an unoptimised build.
        const std::size_t size = piece.size() < sizeof line - n ? piece.size() : sizeof line - n;
        std::memcpy(line + n, piece.data(), size);
        n += size;
    };
    add("decoder path: ");
    add(row.name);
    for (int i = 0; i < row.featureCount; ++i) {
        add(i == 0 ? " (" : " ");
        add(row.features[i].name);
    }
    add(row.featureCount > 0 ? ")\n" : "\n");
    return {line, n};
}
