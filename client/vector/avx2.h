// The decoder's AVX2 path (to come).
#pragma once

namespace avx2 {
inline char* printValues(char*, const unsigned char*, int) { return nullptr; }
using baseline::copyText;
}  // namespace avx2
