// What client --version says of each of the decoder's paths, written out once, by hand.
#pragma once

#include <string>

#include "client/vector/paths.h"

// The path's line, with the features that it runs on in the order that the table lists them.
inline std::string versionLineOf(Path path)
{
    switch (path) {
    case Path::avx512:
        return "decoder path: avx512 (AVX2 AVX512F AVX512BW AVX512CD AVX512VL AVX512_IFMA AVX512_VBMI "
               "AVX512_VBMI2 BMI1 BMI2 POPCNT)\n";
    case Path::avx2:
        return "decoder path: avx2 (AVX2 BMI1 BMI2 POPCNT)\n";
    case Path::baseline:
        break;
    }
    return "decoder path: baseline\n";
}
