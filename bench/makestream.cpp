// makestream [BYTES [SEED]]: writes the generator's stream of the seed (the run of server whose
// clock gave it), cut after the first message that reaches the given number of bytes and ended by
// the end marker, to standard output: the same draws in the same order, without the generator's
// per-value flushes and log. Apart from server on purpose: 100 MB of input in a second, where
// server's flushes take minutes. A test holds it to the generator's model.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "server/drawn.h"
#include "stream/stream.h"

int main(int argc, char* argv[])
{
    const long long want = argc > 1 ? std::atoll(argv[1]) : 100000000;
    std::mt19937 engine(argc > 2 ? std::atoi(argv[2]) : 1);
    auto draw = [&engine] { return static_cast<int>(engine() >> 17); };
    draw();  // the generator's default count, drawn first in every run
    std::string out;
    out.reserve(want + 256);
    while (static_cast<long long>(out.size()) < want) {
        unsigned char wire[doubleSize];
        if (draw() % 2) {
            int mask = draw() % 128;
            out += static_cast<char>(mask);
            for (int slot = 0; slot < valueSlots; ++slot, mask >>= 1) {
                if (mask & 1) {
                    const int whole = draw() % 10000;
                    doubleToWire(drawnDouble(whole, draw()), wire);
                    out.append(reinterpret_cast<char*>(wire), doubleSize);
                } else {
                    intToWire(draw(), wire);
                    out.append(reinterpret_cast<char*>(wire), intSize);
                }
            }
        } else {
            int length = 0;
            while (length == 0)
                length = draw() % 128;
            out += static_cast<char>(kindBit | length);
            for (int i = 0; i < length; ++i)
                out += static_cast<char>(draw() % 95 + 32);
        }
    }
    out += static_cast<char>(endMarker);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
