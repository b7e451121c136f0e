// What both programs say about themselves: --help, --version, the usage line and the write error.
#pragma once

#include <string_view>

// A program's own texts: its name, its usage line and what it does, as --help prints them.
struct About {
    std::string_view name;
    std::string_view usage;    // "Usage: ...\n"
    std::string_view summary;  // the lines after it, each with its newline
    // Lines that --version prints after the version, each with its newline; none when null.
    std::string_view (*versionDetails)() = nullptr;
};

// Answers --help, -h or --version when it is the first argument, before anything else happens:
// the exit status, 0 or 1 when standard output did not take the answer; -1 to carry on.
int answerOptions(int argc, char* argv[], const About& about);

// How many operands follow the options: a first "--" ends the options and is no operand.
int operands(int argc, char* argv[]);

// The usage line on standard error, and the status of a usage error.
int usageError(const About& about);

// One line on standard error, the whole line given.
void tell(std::string_view line);

inline constexpr std::string_view cannotWrite = "ERROR: couldn't write to standard output.\n";
