// The manual pages against the programs: every sentence that a page quotes from a program, and
// the page's worked examples, must be what the program really prints.
#include <algorithm>
#include <gtest/gtest.h>
#include <iomanip>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kit/bytes.h"
#include "tests/kit/process.h"

namespace {

const std::string server = quote(SERVER);
const std::string client = quote(CLIENT);

// A page's lines, the text as the reader sees it: escapes and fonts resolved. Requests, such as
// .EE at the end of an example, stay as they are.
std::vector<std::string> pageLines(const std::string& name)
{
    static const std::pair<const char*, const char*> escapes[] = {
        {"\\-", "-"}, {"\\(aq", "'"}, {"\\(ti", "~"}, {"\\(lq", "\""}, {"\\(rq", "\""}, {"\\(en", "-"},
        {"\\fI", ""}, {"\\fB", ""},   {"\\fR", ""},   {"\\fP", ""},    {"\\e", "\\"},
    };
    std::vector<std::string> lines;
    std::istringstream page(readFile(MAN_DIR "/" + name));
    for (std::string line; std::getline(page, line);) {
        if (line.compare(0, 3, "'\\\"") == 0)
            continue;
        for (const auto& [escape, text] : escapes)
            for (std::size_t at; (at = line.find(escape)) != std::string::npos;)
                line.replace(at, std::string(escape).size(), text);
        lines.push_back(line);
    }
    return lines;
}

bool hasLine(const std::vector<std::string>& lines, const std::string& wanted)
{
    for (const std::string& line : lines)
        if (line == wanted)
            return true;
    return false;
}

// What an example shows after the line that starts with prompt, up to the next prompt or the
// example's end, each line with its newline.
std::string after(const std::vector<std::string>& lines, const std::string& prompt)
{
    std::string block;
    std::size_t i = 0;
    while (i < lines.size() && lines[i].compare(0, prompt.size(), prompt) != 0)
        ++i;
    for (++i; i < lines.size() && lines[i].compare(0, 2, "$ ") != 0 && lines[i].compare(0, 1, ".") != 0; ++i)
        block += lines[i] + "\n";
    return block;
}

// The last line of what a program printed, its count written as N, as the pages write it.
std::string withN(const std::string& out)
{
    const std::size_t start = out.rfind('\n', out.size() - 2) + 1;
    return std::regex_replace(out.substr(start, out.size() - start - 1), std::regex("[0-9]+"), "N");
}

// An error line as the pages write it, without its newline: the system's words for why, which
// vary with the failure, as REASON. These runs fail on a full device and on a directory.
std::string paged(std::string line)
{
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    for (const std::string reason : {": No space left on device.", ": Is a directory."})
        if (line.size() > reason.size() &&
            line.compare(line.size() - reason.size(), reason.size(), reason) == 0)
            return line.substr(0, line.size() - reason.size()) + ": REASON.";
    return line;
}

}  // namespace

TEST(ManualPages, QuoteWhatTheProgramsPrint)
{
    const std::vector<std::string> clientPage = pageLines("client.1");
    const std::vector<std::string> serverPage = pageLines("server.1");

    // The example's bytes, as its hex dump shows them, give the page's output exactly.
    std::istringstream dump(after(clientPage, "$ od "));
    std::string bytes;
    for (std::string line; std::getline(dump, line);)
        bytes += unhex(line);
    ASSERT_EQ(bytes.size(), 43U);
    const Result whole = run(client, bytes);
    EXPECT_EQ(whole.out, after(clientPage, "$ client < example.bin"));
    const Result cut = run(client, bytes.substr(0, 40));
    EXPECT_EQ(cut.out, after(clientPage, "$ head -c 40 example.bin | client"));
    // The two reports, as the description gives them.
    EXPECT_TRUE(hasLine(clientPage, withN(whole.out))) << whole.out;
    EXPECT_TRUE(hasLine(clientPage, withN(cut.out))) << cut.out;

    // Each page's footer names the version that its program prints: "client (msgstream) 1.0.0".
    for (const auto& [page, program] : {std::pair{&clientPage, client}, std::pair{&serverPage, server}}) {
        std::string version = run(program + " --version").out;
        version.resize(version.find('\n') + 1);  // the client's path line follows
        std::string number = version.substr(version.rfind(' ') + 1);
        number.pop_back();  // the newline
        const auto title = std::find_if(page->begin(), page->end(), [](const std::string& line) {
            return line.compare(0, 4, ".TH ") == 0;
        });
        ASSERT_NE(title, page->end());
        EXPECT_NE(title->find("\"msgstream " + number + "\""), std::string::npos)
            << *title << " for " << version;
    }

    // The error lines, word for word.
    const Result full = run(client + " > /dev/full", bytes);
    EXPECT_TRUE(hasLine(clientPage, paged(full.err))) << full.err;
    TempDir dir;
    const std::string cd = "cd " + quote(dir.path) + " && ";
    const Result unopened = run(cd + "mkdir log_file.txt && " + server);
    EXPECT_TRUE(hasLine(serverPage, unopened.err.substr(0, unopened.err.size() - 1))) << unopened.err;
    // A failed read and input that is the output, one line each, and an operand, two.
    const Result clientErrors =
        run(cd + "{ " + client + " < .; printf x > f; " + client + " < f >> f; " + client + " FILE; } 2>&1");
    std::istringstream lines(clientErrors.out);
    int told = 0;
    for (std::string line; std::getline(lines, line); ++told)
        EXPECT_TRUE(hasLine(clientPage, paged(line))) << line;
    EXPECT_EQ(told, 4);
    const Result ownLog = run(cd + "rmdir log_file.txt && " + server + " > log_file.txt");
    EXPECT_TRUE(hasLine(serverPage, ownLog.err.substr(0, ownLog.err.size() - 1))) << ownLog.err;
    const Result errorLog = run(cd + "rm log_file.txt && ln -s /dev/stderr log_file.txt && " + server + " 3");
    EXPECT_TRUE(hasLine(serverPage, errorLog.err.substr(0, errorLog.err.size() - 1))) << errorLog.err;
    // Both lost writes, one line each, in the page's order.
    const Result lost =
        run(cd + "rm log_file.txt && ln -s /dev/full log_file.txt && " + server + " 3 > /dev/full");
    std::istringstream lostLines(lost.err);
    std::vector<std::string> told2;
    for (std::string line; std::getline(lostLines, line);)
        told2.push_back(line);
    ASSERT_EQ(told2.size(), 2U) << lost.err;
    const auto first = std::find(serverPage.begin(), serverPage.end(), paged(told2[0]));
    ASSERT_NE(first, serverPage.end()) << told2[0];
    EXPECT_EQ(first + 1 < serverPage.end() ? first[1] : "", paged(told2[1]));
}

namespace {

// Text with its line breaks and runs of spaces made single spaces, and Markdown's code quotes
// dropped, so that the same sentence matches however each file wraps it.
std::string flowing(const std::string& text)
{
    std::string flat;
    for (char c : text) {
        if (c == '`')
            continue;
        const bool space = c == '\n' || c == ' ';
        if (!(space && (flat.empty() || flat.back() == ' ')))
            flat += space ? ' ' : c;
    }
    return flat;
}

// A page as running text: font requests such as ".BR cat (1)" give their words, run together as
// the alternating fonts print them; other requests give nothing.
std::string pageText(const std::string& name)
{
    std::string text;
    for (const std::string& line : pageLines(name)) {
        if (line.compare(0, 1, ".") != 0) {
            text += line + "\n";
            continue;
        }
        const std::string request = line.substr(0, line.find(' '));
        if (request != ".B" && request != ".I" && request != ".BR" && request != ".IR" && request != ".RB" &&
            request != ".RI")
            continue;
        std::istringstream words(line.substr(request.size()));
        for (std::string word; words >> std::quoted(word);)
            text += word + (request.size() == 2 ? " " : "");
        text += "\n";
    }
    return flowing(text);
}

}  // namespace

TEST(ManualPages, AndTheReadmeSayTheSame)
{
    // The README for users and HACKING.md for developers, read as one: each sentence is in one of them.
    const std::string readme =
        flowing(readFile(SOURCE_DIR "/README.md") + "\n" + readFile(SOURCE_DIR "/HACKING.md"));
    const std::string clientPage = pageText("client.1");
    const std::string serverPage = pageText("server.1");
    const struct {
        const std::string& page;
        const char* sentence;
    } shared[] = {
        {serverPage, "ERROR: couldn't open log_file.txt for writing."},
        {clientPage, "client: ERROR: couldn't write to standard output: REASON."},
        {clientPage, "after a whole stream and after a cut one"},
        {clientPage, "Nothing after the end marker is taken from a seekable input"},
        {clientPage, "From a pipe, bytes that it read ahead past the marker cannot be put back."},
        {clientPage, "ends by the default action of SIGPIPE, as cat"},
        {serverPage, "whether its reader goes away or a disk is full"},
        {clientPage, "goes out as 00 69 00 9A"},
        {serverPage, "server: ERROR: standard output is log_file.txt."},
        {clientPage, "client: ERROR: couldn't read standard input: REASON."},
        {clientPage, "no report follows, since the stream neither ended nor was cut"},
        {clientPage, "client: ERROR: input file is output file."},
        {clientPage, "Usage: client < STREAM"},
        {clientPage, "client: extra operand 'FILE': it reads standard input only"},
        {clientPage, "Try 'client --help' for more information."},
        {serverPage, "as strerror(3) gives them"},
        {clientPage, "as strerror(3) gives them"},
        {serverPage, "--, and any option but --help, -h and --version, is read as a count too"},
        {serverPage, "file-size limit (ulimit -f) makes a write fail as a full disk does"},
        {clientPage, "nothing is read, and nothing is written but the answer on standard output"},
        {serverPage, "no log is opened or emptied"},
        {serverPage, "server: ERROR: couldn't write to log_file.txt: REASON."},
        {serverPage, "server: ERROR: couldn't write to standard output: REASON."},
        {serverPage, "A reader that goes away, as in server | head, is no failure: the status stays 0"},
        {serverPage, "only at its end is a lost write told"},
        {serverPage, "The answer waits on a full pipe as every other write does."},
        {clientPage, "The answer waits on a full pipe as every other write does."},
        {clientPage, "or the same pipe or FIFO, as in client <>fifo >&0"},
        {clientPage, "first -- ends the options, and is no operand: the stream is decoded"},
        {clientPage, "it runs under a stack limit (ulimit -s) of 16 KiB"},
        {serverPage, "a count past 9223372036854775807 (2^63 - 1) is that number"},
        {serverPage,
         "A reader that resets its connection, as a TCP peer may, is counted as a lost write (status 1)"},
        {serverPage, "an older log is left as it was"},
        {serverPage, "or a link to /dev/stdout"},
        {clientPage, "or the same block device"},
        {clientPage, "leaves the pipe as it was given"},
        {clientPage, "a pipe that its parent sized otherwise keeps its size"},
        {clientPage, "The arguments and the environment count against the limit too."},
        {serverPage, "server: ERROR: standard error is log_file.txt."},
        {serverPage, "or one of the terminal and /dev/tty or /dev/console on the other side"},
        {serverPage, "which is then all that server 2> log_file.txt leaves in the file"},
        {serverPage, "or the same pipe, FIFO or terminal"},
        {serverPage, "the system cannot say (fstat fails) whether"},
        {clientPage, "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX512F,-AVX2"},
    };
    for (const auto& s : shared) {
        EXPECT_NE(readme.find(s.sentence), std::string::npos) << "README: " << s.sentence;
        EXPECT_NE(s.page.find(s.sentence), std::string::npos) << "page: " << s.sentence;
    }
    // The worked example prints alike in both.
    EXPECT_NE(readme.find(flowing("258\nHi ~\n\nRead 43 bytes from standard input.")), std::string::npos);
    EXPECT_NE(clientPage.find(flowing("258\nHi ~\n\nRead 43 bytes from standard input.")), std::string::npos);
}
