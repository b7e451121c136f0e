// The options of both programs: --help and --version answer and touch nothing, an operand is a
// usage error, and an answer waits on a full pipe as every other write does.
#include <gtest/gtest.h>
#include <string>

#include "tests/kit/process.h"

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

TEST(Options, HelpAndVersionAnswerAndTouchNothing)
{
    // Run where a log of the user's lies, with a stream waiting on standard input.
    const struct {
        std::string program;
        const char* args;
        std::string out;  // empty: the help, as the README shows it
    } cases[] = {
        {"server", "--help", ""},
        {"server", "-h", ""},
        {"server", "--version 5", "server (msgstream) " VERSION "\n"},
        {"client", "--help", ""},
        {"client", "-h extra", ""},
        {"client", "--version", "client (msgstream) " VERSION "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + " " + c.args);
        TempDir dir;
        const std::string command = "cd " + quote(dir.path) + " && printf kept > log_file.txt && " +
                                    programPath(c.program) + " " + c.args + " && ls && cat log_file.txt";
        const Result result = run(command, "\x80");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        const std::string untouched = "log_file.txt\nkept";  // ls and the log: no file made, none emptied
        ASSERT_GE(result.out.size(), untouched.size());
        const std::string told = result.out.substr(0, result.out.size() - untouched.size());
        EXPECT_EQ(result.out.substr(told.size()), untouched);
        const std::string expected = c.out.empty() ? helpInReadme(c.program) : c.out;
        EXPECT_EQ(told, expected);
        if (c.out.empty()) {  // the README's help opens with the program's own usage line
            EXPECT_EQ(told.substr(0, told.find('\n') + 1),
                      c.program == "server" ? "Usage: server [COUNT]\n" : "Usage: client < STREAM\n");
        }
    }
}

TEST(Options, AnAnswerWaitsOnAFullNonBlockingPipe)
{
    // The pipe is full when the program starts, and its reader drains it half a second later: the
    // answer must come whole, after the 64 KiB that filled the pipe.
    const struct {
        std::string program;
        const char* args;
    } cases[] = {
        {"client", "--help"}, {"client", "--version"}, {"server", "--version"}, {"server", "--help"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + " " + c.args);
        const Result direct = run(programPath(c.program) + " " + c.args);
        ASSERT_EQ(direct.status, 0);
        const Result result =
            run("{ head -c 65536 /dev/zero; " + quote(NONBLOCK) + " 1 -- " + programPath(c.program) + " " +
                c.args + "; } | { sleep 0.5; tail -c +65537; }; exit ${PIPESTATUS[0]}");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, direct.out);
    }
}

TEST(Options, TheClientTakesNoOperand)
{
    // "--" ends the options and is no operand: the stream is decoded.
    const struct {
        const char* args;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {"stream.bin", 2, "", "Usage: client < STREAM\n"},
        {"-- stream.bin", 2, "", "Usage: client < STREAM\n"},
        {"-x", 2, "", "Usage: client < STREAM\n"},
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
