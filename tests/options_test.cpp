// The options of both programs: --help and --version answer and touch nothing, an operand is a
// usage error, and an answer waits on a full pipe as every other write does.
#include <gtest/gtest.h>
#include <string>

#include "tests/kit/pathlines.h"
#include "tests/kit/process.h"
#include "tests/kit/rows.h"

namespace {

std::string programPath(const std::string& program)
{
    return quote(program == "server" ? SERVER : CLIENT);
}

// The help as the README shows it after "$ program --help".
std::string helpInReadme(const std::string& program)
{
    const std::string readme = readFile(SOURCE_DIR "/README.md");
    const std::string shown = "$ " + program + " --help\n";
    const std::size_t start = readme.find(shown);
    if (start == std::string::npos)
        return "README shows no help for " + program;
    const std::size_t from = start + shown.size();
    return readme.substr(from, readme.find("```", from) - from);
}

}  // namespace

// A run of one program with the given arguments.
struct Asking {
    const char* what;
    std::string program;
    const char* args;
    std::string out = "";  // for the help and version: empty for the help, as the README shows it
};

using Answers = Rows<Asking>;

TEST_P(Answers, TouchNothing)
{
    // Run where a log of the user's lies, and where none does, with a stream waiting on standard
    // input: the answer alone, and ls shows the folder as it was, no log made and none emptied.
    const Asking& row = GetParam();
    for (const std::string before : {"log_file.txt\nkept", ""}) {
        SCOPED_TRACE(before.empty() ? "no log" : "a log of the user's");
        TempDir dir;
        const std::string command = "cd " + quote(dir.path) + " && " +
                                    (before.empty() ? "" : "printf kept > log_file.txt && ") +
                                    programPath(row.program) + " " + row.args +
                                    "; status=$?; ls; cat log_file.txt 2>/dev/null; exit $status";
        const Result result = run(command, "\x80");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        ASSERT_GE(result.out.size(), before.size());
        const std::string told = result.out.substr(0, result.out.size() - before.size());
        EXPECT_EQ(result.out.substr(told.size()), before);
        const std::string expected = row.out.empty() ? helpInReadme(row.program) : row.out;
        EXPECT_EQ(told, expected);
        if (row.out.empty()) {  // the README's help opens with the program's own usage line
            EXPECT_EQ(told.substr(0, told.find('\n') + 1),
                      row.program == "server" ? "Usage: server [COUNT]\n" : "Usage: client < STREAM\n");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, Answers,
    testing::Values(Asking{"server help", "server", "--help"}, Asking{"server h", "server", "-h"},
                    Asking{"server version and more", "server", "--version 5",
                           "server (msgstream) " VERSION "\n"},
                    Asking{"client help", "client", "--help"},
                    Asking{"client h and more", "client", "-h extra"},
                    // The path line, pinned for each path by the decoder's tests; here, the one that runs.
                    Asking{"client version", "client", "--version",
                           "client (msgstream) " VERSION "\n" + versionLineOf(decoderPath())}),
    rowName<Asking>);

using AnswersOnAFullPipe = Rows<Asking>;

TEST_P(AnswersOnAFullPipe, WaitUntilItIsDrained)
{
    // The pipe is full when the program starts, and its reader drains it half a second later: the
    // answer must come whole, after the 64 KiB that filled the pipe.
    const Asking& row = GetParam();
    const Result direct = run(programPath(row.program) + " " + row.args);
    ASSERT_EQ(direct.status, 0);
    const Result result =
        run("{ head -c 65536 /dev/zero; " + quote(NONBLOCK) + " 1 -- " + programPath(row.program) + " " +
            row.args + "; } | { sleep 0.5; tail -c +65537; }; exit ${PIPESTATUS[0]}");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, direct.out);
}

INSTANTIATE_TEST_SUITE_P(Options, AnswersOnAFullPipe,
                         testing::Values(Asking{"client help", "client", "--help"},
                                         Asking{"client version", "client", "--version"},
                                         Asking{"server version", "server", "--version"},
                                         Asking{"server help", "server", "--help"}),
                         rowName<Asking>);

// An answer that standard output does not take is a failure, told as every lost write is; and
// the server has still made no log.
struct LostAnswer {
    const char* what;
    const char* program;
    const char* args;
    const char* output;  // the redirection of standard output
    const char* err;
};

using LostAnswers = Rows<LostAnswer>;

TEST_P(LostAnswers, EndWithStatus1)
{
    const LostAnswer& row = GetParam();
    TempDir dir;
    const Result result = run("cd " + quote(dir.path) + " && " + programPath(row.program) + " " + row.args +
                              " " + row.output + "; status=$?; ls; exit $status");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Options, LostAnswers,
    testing::Values(
        LostAnswer{"server help on a full device", "server", "--help", "> /dev/full",
                   "server: ERROR: couldn't write to standard output: No space left on device.\n"},
        LostAnswer{"server version closed", "server", "--version", ">&-",
                   "server: ERROR: couldn't write to standard output: Bad file descriptor.\n"},
        LostAnswer{"client help closed", "client", "-h", ">&-",
                   "client: ERROR: couldn't write to standard output: Bad file descriptor.\n"},
        LostAnswer{"client version on a full device", "client", "--version", "> /dev/full",
                   "client: ERROR: couldn't write to standard output: No space left on device.\n"}),
    rowName<LostAnswer>);

TEST(Options, TheClientTakesNoOperand)
{
    // "--" ends the options and is no operand: the stream is decoded.
    const struct {
        const char* args;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {"stream.bin", 2, "",
         "client: extra operand 'stream.bin': it reads standard input only\n"
         "Try 'client --help' for more information.\n"},
        // The first operand after "--" is named, and a second one is not.
        {"-- stream.bin more", 2, "",
         "client: extra operand 'stream.bin': it reads standard input only\n"
         "Try 'client --help' for more information.\n"},
        {"-x", 2, "",
         "client: extra operand '-x': it reads standard input only\n"
         "Try 'client --help' for more information.\n"},
        {"--", 0, "\nRead 1 bytes from standard input.\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Result result = run("timeout 10 " + quote(CLIENT) + " " + c.args, "\x80");
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
}
