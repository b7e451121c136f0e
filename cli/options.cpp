// The options that both programs take, and the texts they print about themselves.
#include "cli/options.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "posix/io.h"

namespace {

constexpr std::string_view optionLines = "\n"
                                         "  -h, --help     print this help and exit\n"
                                         "      --version  print the version and exit\n";

// Writes the pieces as one text, in one write where the descriptor takes it, and through the
// same wait as every other write: a full pipe is waited on, not taken as failed.
int answer(std::initializer_list<std::string_view> pieces)
{
    char text[2048];
    std::size_t n = 0;
    for (std::string_view piece : pieces) {
        // The programs' own texts, well within it. No substr, which could throw, and the C++
        // runtime would be loaded for its throw at every start of an unoptimised build.
        const std::size_t size = std::min(piece.size(), sizeof text - n);
        std::memcpy(text + n, piece.data(), size);
        n += size;
    }
    if (writeAll(1, text, n) == Written::all)
        return 0;
    tell(cannotWrite);
    return 1;
}

}  // namespace

int answerOptions(int argc, char* argv[], const About& about)
{
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "--version")
        return answer({about.name, " (msgstream) " MSGSTREAM_VERSION "\n",
                       about.versionDetails ? about.versionDetails() : ""});
    if (first == "--help" || first == "-h")
        return answer({about.usage, about.summary, optionLines});
    return -1;
}

int operands(int argc, char* argv[])
{
    const bool endOfOptions = argc > 1 && std::string_view(argv[1]) == "--";
    return argc - 1 - endOfOptions;
}

int usageError(const About& about)
{
    tell(about.usage);
    return 2;
}

void tell(std::string_view line)
{
    writeAll(2, line.data(), line.size());
}
