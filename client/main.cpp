// client: decodes a message stream from standard input and prints what it carries.
#include <cstdio>

#include "client/decode.h"
#include "posix/io.h"

int main()
{
    FdReader in(0);
    FdWriter out(1);
    const Decoded decoded = decode(in, out);
    if (decoded == Decoded::readFailed) {
        std::fputs("ERROR: couldn't read standard input.\n", stderr);
        return 1;
    }
    if (decoded == Decoded::writeFailed) {
        std::fputs("ERROR: couldn't write to standard output.\n", stderr);
        return 1;
    }
    return 0;
}
