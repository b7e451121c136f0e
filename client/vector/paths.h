// Which of the decoder's paths this build has, what each asks of the CPU, and the one that runs.
//
// The vector paths are built for x86-64 with glibc 2.33 or later, whose loader has already worked
// out what the CPU and the operating system let a program use: CPU_FEATURE_ACTIVE reads that
// record. Running CPUID again would cost each start several exits to the host on a virtual
// machine, and libgcc's detection (__builtin_cpu_supports, target_clones, ifunc) does just that.
// Because the record is glibc's, its tunables choose a lower path: GLIBC_TUNABLES=
// glibc.cpu.hwcaps=-AVX512F leaves AVX2, and -AVX512F,-AVX2 the baseline.
#pragma once

#include <cstdlib>  // any C library header: it tells which C library this is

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

// The instruction sets of each path's target region; decoderPath asks for the same ones.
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

// The best path that this build has and glibc's record allows.
inline Path decoderPath()
{
#if MSGSTREAM_VECTOR_PATHS
    if (CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) && CPU_FEATURE_ACTIVE(AVX512CD) &&
        CPU_FEATURE_ACTIVE(AVX512VL) && CPU_FEATURE_ACTIVE(AVX512_IFMA) && CPU_FEATURE_ACTIVE(AVX512_VBMI) &&
        CPU_FEATURE_ACTIVE(AVX512_VBMI2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2) &&
        CPU_FEATURE_ACTIVE(POPCNT))
        return Path::avx512;
    if (CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2) &&
        CPU_FEATURE_ACTIVE(POPCNT))
        return Path::avx2;
#endif
    return Path::baseline;
}
