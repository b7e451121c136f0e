// Runs the built programs as a user would: through a shell, with bytes in and text out.
#pragma once

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/types.h>

struct Result {
    std::string out;
    std::string err;
    int status;  // the exit status, or 128 + n when signal n ended the command
};

// Runs command under bash, feeding it input on standard input, and waits for it to end.
Result run(const std::string& command, const std::string& input = "");

// As run, for a command under strace: once more, up to three runs, while strace itself failed,
// as when it could not attach to the program, which a loaded machine now and then refuses it.
Result runTraced(const std::string& command, const std::string& input = "");

// A child started with pipes on its standard input and output; stdoutFd and stdinFd, when given,
// take the place of the output and the input pipe (out and in are then -1).
struct Child {
    pid_t pid;
    int in;
    int out;
};
Child spawn(const std::string& program, int stdoutFd = -1, int stdinFd = -1);

// Waits for the child to end, at most the given seconds; -1 when it had not ended by then (it is
// then killed).
int finish(const Child& child, int seconds);

// A pseudo-terminal in raw mode, both its ends open, and the name of the end that a program
// writes to; master is -1 where the system gives none (a chroot may have no /dev/pts), and why
// then says why.
struct Terminal {
    int master;
    int slave;
    std::string name;
    std::string why;
};
Terminal openTerminal();

// As run, with no input, in a session of its own whose controlling terminal is the given one, as
// in a login shell: /dev/tty leads the command to it.
Result runOnTerminal(const std::string& command, const Terminal& terminal);

// A fresh directory, removed with everything in it at the end of the test.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;
};

std::string readFile(const std::string& path);

// Single-quotes text for the shell.
std::string quote(const std::string& text);

// The start of a command that runs a program under strace with the given options: its own notes
// silenced, and the leak checker of a sanitizer build off, since it cannot work under strace.
std::string strace(const std::string& options);

// Why strace cannot trace a program here (it is missing, or the sandbox forbids ptrace), or
// empty when it can.
const std::string& cannotTrace();

// The start of a command that runs a program with the library preloaded into it: through the
// wrapper, where the programs run through one, the preload goes to the program alone.
std::string preloading(const std::string& library);

// Whether the programs run under an emulator, or the other host's loader, through a wrapper, as
// in a build for another host: strace would then trace the wrapper's and the emulator's calls
// too, not the program's alone.
#ifdef EMULATED
constexpr bool emulated = true;
#else
constexpr bool emulated = false;
#endif

// Whether the programs carry a sanitizer's runtime, which needs descriptors and memory of its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// Whether a skip is a failure: MSGSTREAM_STRICT_TESTS set, as the project's CI sets it, where
// every tool and device that the tests ask for is there.
inline bool strictTests()
{
    return std::getenv("MSGSTREAM_STRICT_TESTS") != nullptr;
}

// Skips a test that needs a pseudo-terminal where there is none, with the reason; in strict runs,
// where CI must have one, that is a failure instead.
#define REQUIRE_TERMINAL(terminal)                                                                           \
    do {                                                                                                     \
        if ((terminal).master < 0) {                                                                         \
            if (strictTests())                                                                               \
                FAIL() << (terminal).why;                                                                    \
            GTEST_SKIP() << (terminal).why;                                                                  \
        }                                                                                                    \
    } while (0)

// Skips a test that needs strace where strace cannot run, with the reason; in strict runs, where
// strace is installed, that is a failure instead. Through a wrapper it is skipped, always.
#define REQUIRE_STRACE()                                                                                     \
    do {                                                                                                     \
        if (emulated)                                                                                        \
            GTEST_SKIP()                                                                                     \
                << "the programs run through an emulator or loader, whose calls strace would trace";         \
        if (!cannotTrace().empty()) {                                                                        \
            if (strictTests())                                                                               \
                FAIL() << cannotTrace();                                                                     \
            GTEST_SKIP() << cannotTrace();                                                                   \
        }                                                                                                    \
    } while (0)
