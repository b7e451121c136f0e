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

// Standard input as the decoder's source: descriptor 0, no context.
constexpr Source standardInput = {
    nullptr, [](void*, unsigned char* bytes, std::size_t n) { return readSome(0, bytes, n); },
    [](void*) { return readyToRead(0); }, [](void*, std::size_t n) { stepBack(0, n); }};

// Four full pieces: the reader of a pipe this large takes a large output in a quarter of the
// turns that each piece otherwise costs it.
constexpr int enlargedPipe = 1 << 20;

// Standard output as its sink; the context tells whether the pipe was looked at. A full piece
// means that the decoder had input to decode, and that it now waits on its reader: a piece of
// printBuffer bytes does not go into a pipe of the system's default 64 KiB at once. Only then is
// the pipe enlarged: a decoder that waits on its input gains nothing from the room, which the
// system charges to the user.
bool writeOutput(void* context, const char* bytes, std::size_t n, Fill fill)
{
    bool& looked = *static_cast<bool*>(context);
    if (fill == Fill::full && !looked) {
        enlargePipe(1, enlargedPipe);
        looked = true;
    }
    return writeAll(1, bytes, n) == Written::all;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Asked for help or the version, answer and read nothing.
    if (const int status = answerOptions(argc, argv, about); status >= 0)
        return status;
    // The stream comes on standard input only: an operand is a mistake, not a file to wait past.
    if (operands(argc, argv) > 0)
        return usageError(about);

    ignoreFileSizeLimit();
    // Reading back its own output, the decoder would grow a file until the disk is full, or wait
    // for ever on a pipe that only it reads. Where fstat cannot tell, it goes on: the reads and
    // writes then tell for themselves what fails.
    if (sameChannel(0, 1) == Channel::one) {
        tell("ERROR: input file is output file.\n");
        return 1;
    }
    bool looked = false;
    const Decoded decoded = decode(standardInput, {&looked, writeOutput});
    if (decoded == Decoded::readFailed) {
        tell("ERROR: couldn't read standard input.\n");
        return 1;
    }
    if (decoded == Decoded::writeFailed) {
        tell(cannotWrite);
        return 1;
    }
    return 0;
}
