// What both programs say about themselves: --help, --version, a wrong operand and their errors.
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

// Refuses an operand, for a program that takes none, as coreutils does: the first one named on
// standard error, with why the program takes none, then where to look for help; status 2. A
// first "--" ends the options and is no operand. -1 to carry on, where there is none.
int refuseOperands(int argc, char* argv[], const About& about, std::string_view why);

// One line on standard error, the whole line given.
void tell(std::string_view line);

// Tells a failure on standard error, in the one form of both programs, so that the user knows
// which of them says it and why: "NAME: ERROR: WHAT: REASON.", REASON the system's words for the
// errno that the failed call gave; "NAME: ERROR: WHAT." where no call failed (error 0), as when
// a run is refused.
void tellFailure(std::string_view name, std::string_view what, int error);

inline constexpr std::string_view cannotWrite = "couldn't write to standard output";
