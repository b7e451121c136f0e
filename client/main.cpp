// client: decodes a message stream from standard input and prints what it carries.
#include <cstdio>
#include <string_view>

#include "client/decode.h"
#include "posix/io.h"

namespace {

constexpr const char* cannotWrite = "ERROR: couldn't write to standard output.\n";

// Answers --help or --version: status 0, or 1 when standard output did not take the text.
int answer(std::string_view text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return 0;
    std::fputs(cannotWrite, stderr);
    return 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    const std::string_view first = argc > 1 ? argv[1] : "";
    const std::string_view help = "Usage: client < STREAM\n"
                                  "Decodes a binary message stream from standard input and prints\n"
                                  "every number and text that it carries on a line of its own, then\n"
                                  "how many bytes it read, or the byte at which the input ended early.\n"
                                  "\n"
                                  "  -h, --help     print this help and exit\n"
                                  "      --version  print the version and exit\n";

    // Asked for help or the version, answer and read nothing.
    if (first == "--version")
        return answer("client (msgstream) " MSGSTREAM_VERSION "\n");
    if (first == "--help" || first == "-h")
        return answer(help);
    // The stream comes on standard input only: an operand is a mistake, not a file to wait past.
    if (argc > 1) {
        const std::string_view usage = help.substr(0, help.find('\n') + 1);
        std::fwrite(usage.data(), 1, usage.size(), stderr);
        return 2;
    }

    ignoreFileSizeLimit();
    // Reading back its own output, the decoder would grow the file until the disk is full.
    if (sameFile(0, 1)) {
        std::fputs("ERROR: input file is output file.\n", stderr);
        return 1;
    }
    FdReader in(0);
    FdWriter out(1);
    const Decoded decoded = decode(in, out);
    if (decoded == Decoded::readFailed) {
        std::fputs("ERROR: couldn't read standard input.\n", stderr);
        return 1;
    }
    if (decoded == Decoded::writeFailed) {
        std::fputs(cannotWrite, stderr);
        return 1;
    }
    return 0;
}
