// client: decodes a message stream from standard input and prints what it carries.
#include <cstdint>

#include "cli/options.h"
#include "client/decode.h"
#include "posix/io.h"

namespace {

constexpr About about = {"client", "Usage: client < STREAM\n",
                         "Decodes a binary message stream from standard input and prints\n"
                         "every number and text that it carries on a line of its own, then\n"
                         "how many bytes it read, or the byte at which the input ended early.\n"};

// Standard input as the decoder's source: descriptor 0, no context.
constexpr Source standardInput = {
    nullptr, [](void*, unsigned char* bytes, std::size_t n) { return readSome(0, bytes, n); },
    [](void*, std::size_t n) { stepBack(0, n); }};

// Standard output as its sink; the context counts what was written. A pipe on standard output is
// enlarged only once the output has filled a buffer: into a pipe, every piece of a large output
// otherwise costs the reader several turns, while a small or waiting decoder gains nothing from
// the room, which the system charges to the user.
bool writeOutput(void* context, const char* bytes, std::size_t n)
{
    std::uint64_t& written = *static_cast<std::uint64_t*>(context);
    if (written < printBuffer && written + n >= printBuffer)
        enlargePipe(1, 1 << 20);
    written += n;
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
    // for ever on a pipe that only it reads.
    if (sameChannel(0, 1)) {
        tell("ERROR: input file is output file.\n");
        return 1;
    }
    std::uint64_t written = 0;
    const Decoded decoded = decode(standardInput, {&written, writeOutput});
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
