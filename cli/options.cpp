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

// The pieces as one text in text, cut at its end: the programs' own texts and a system's words
// for an errno, well within it. The text's length. No substr, which could throw, and the C++
// runtime would be loaded for its throw at every start of an unoptimised build.
template <std::size_t size>
std::size_t joined(char (&text)[size], std::initializer_list<std::string_view> pieces)
{
    std::size_t n = 0;
    for (std::string_view piece : pieces) {
        const std::size_t taken = std::min(piece.size(), size - n);
        std::memcpy(text + n, piece.data(), taken);
        n += taken;
    }
    return n;
}

// Writes the pieces as one text, in one write where the descriptor takes it, and through the
// same wait as every other write: a full pipe is waited on, not taken as failed.
int answer(std::string_view name, std::initializer_list<std::string_view> pieces)
{
    char text[2048];
    const Wrote wrote = writeAll(1, text, joined(text, pieces));
    if (wrote.outcome == Written::all)
        return 0;
    tellFailure(name, cannotWrite, wrote.error);
    return 1;
}

}  // namespace

int answerOptions(int argc, char* argv[], const About& about)
{
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "--version")
        return answer(about.name, {about.name, " (msgstream) " MSGSTREAM_VERSION "\n",
                                   about.versionDetails ? about.versionDetails() : ""});
    if (first == "--help" || first == "-h")
        return answer(about.name, {about.usage, about.summary, optionLines});
    return -1;
}

int refuseOperands(int argc, char* argv[], const About& about, std::string_view why)
{
    const int first = argc > 1 && std::string_view(argv[1]) == "--" ? 2 : 1;
    if (first >= argc)
        return -1;
    // An operand of any length, cut to what the line holds, and the line still ends as it should.
    constexpr std::size_t shown = 512;
    const std::string_view operand(argv[first], std::min(std::strlen(argv[first]), shown));
    char line[shown + 256];
    tell({line, joined(line, {about.name, ": extra operand '", operand, "': ", why, "\nTry '", about.name,
                              " --help' for more information.\n"})});
    return 2;
}

void tell(std::string_view line)
{
    writeAll(2, line.data(), line.size());
}

void tellFailure(std::string_view name, std::string_view what, int error)
{
    char line[1024];
    // strerror's words are the C locale's, which a program that never sets one writes in.
    const std::string_view reason = error != 0 ? std::strerror(error) : "";
    tell({line, joined(line, {name, ": ERROR: ", what, error != 0 ? ": " : "", reason, ".\n"})});
}
