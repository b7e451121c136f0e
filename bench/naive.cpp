// The straightforward decoder that client is measured against: getchar in, printf out, the
// same output byte for byte.
#include <cstdio>

#include "tests/kit/plain.h"

int main()
{
    plainDecodeWith([] { return std::getchar(); },
                    [](const char* format, auto... args) { std::printf(format, args...); });
}
