// In-process fuzz target for the decoder: any bytes in, and the output compared byte for byte
// with the plain decoder's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "client/decode.h"
#include "tests/kit/oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::stringbuf in(input);
    std::stringbuf out;
    if (decode(in, out) != Decoded::done || out.str() != plainDecode(input))
        std::abort();
    return 0;
}
