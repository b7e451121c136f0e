// In-process fuzz target for the decoder: any bytes in, and the output compared byte for byte
// with the plain decoder's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/decode.h"
#include "tests/kit/memory.h"
#include "tests/kit/oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The first byte, where there is one, sets the size of the reads: values then straddle them.
    const std::size_t piece = size > 0 ? 1 + data[0] % 64 : 1;
    StringSource in(input, piece);
    StringSink out;
    if (decode(in.source(), out.sink()) != Decoded::done || out.text != plainDecode(input))
        std::abort();
    return 0;
}
