// client: decodes a message stream from standard input and prints what it carries.
#include <cstddef>

#include "cli/options.h"
#include "client/decode.h"
#include "client/vector/paths.h"
#include "posix/io.h"

namespace {

constexpr About about = {"client", "Usage: client < STREAM\n",
                         "Decodes a binary message stream from standard input and prints\n"
                         "every number and text that it carries on a line of its own, then\n"
                         "how many bytes it read, or the byte at which the input ended early.\n",
                         decoderPathLine};

// Standard input as the decoder's source: descriptor 0; its context keeps the errno of a failed
// read, to be told.
std::ptrdiff_t readInput(void* context, unsigned char* bytes, std::size_t n)
{
    const Got got = readSome(0, bytes, n);
    if (got.count < 0)
        *static_cast<int*>(context) = got.error;
    return got.count;
}

// Four full pieces: the reader of a pipe this large takes a large output in a quarter of the
// turns that each piece otherwise costs it.
constexpr int enlargedPipe = 1 << 20;

// Standard output as its sink: whether the pipe was looked at, and the errno of a failed write.
struct Output {
    bool looked = false;
    int error = 0;
};

// Writes to standard output, its context an Output. A full piece means that the decoder had
// input to decode, and that it now waits on its reader: a piece of printBuffer bytes does not go
// into a pipe of the system's default 64 KiB at once. Only then is the pipe enlarged: a decoder
// that waits on its input gains nothing from the room, which the system charges to the user.
bool writeOutput(void* context, const char* bytes, std::size_t n, Fill fill)
{
    Output& output = *static_cast<Output*>(context);
    if (fill == Fill::full && !output.looked) {
        enlargePipe(1, enlargedPipe);
        output.looked = true;
    }
    const Wrote wrote = writeAll(1, bytes, n);
    output.error = wrote.error;
    return wrote.outcome == Written::all;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Asked for help or the version, answer and read nothing.
    if (const int status = answerOptions(argc, argv, about); status >= 0)
        return status;
    // The stream comes on standard input only: an operand is a mistake, not a file to wait past.
    if (const int status = refuseOperands(argc, argv, about, "it reads standard input only"); status >= 0)
        return status;

    ignoreFileSizeLimit();
    // Reading back its own output, the decoder would grow a file until the disk is full, or wait
    // for ever on a pipe that only it reads. Where fstat cannot tell, it goes on: the reads and
    // writes then tell for themselves what fails.
    if (sameChannel(0, 1) == Channel::one) {
        tellFailure(about.name, "input file is output file", 0);
        return 1;
    }
    int readError = 0;
    Output output;
    const Source standardInput = {&readError, readInput, [](void*) { return readyToRead(0); },
                                  [](void*, std::size_t n) { stepBack(0, n); }};
    const Decoded decoded = decode(standardInput, {&output, writeOutput});
    if (decoded == Decoded::readFailed) {
        tellFailure(about.name, "couldn't read standard input", readError);
        return 1;
    }
    if (decoded == Decoded::writeFailed) {
        tellFailure(about.name, cannotWrite, output.error);
        return 1;
    }
    return 0;
}
