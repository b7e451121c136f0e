// The release's version and day, as the newest entry of packaging/changelog gives them, against
// every place that states them: each program's --version, each page's footer and the package.
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>

#include "tests/kit/process.h"
#include "tests/kit/rows.h"

namespace {

struct Release {
    std::string version;
    std::string day;  // YYYY-MM-DD
};

// Read as Debian reads a change log: the version from the first line, "msgstream (1.1.0) ...",
// the day from the entry's trailer, " -- NAME <MAIL>  Sat, 02 Jan 2027 12:00:00 +0000".
Release newestEntry()
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::istringstream changelog(readFile(SOURCE_DIR "/packaging/changelog"));
    std::string head;
    std::getline(changelog, head);
    std::smatch m;
    Release release;
    if (std::regex_search(head, m, std::regex(R"(^msgstream \(([^)]+)\) )")))
        release.version = m[1];
    for (std::string line; std::getline(changelog, line);) {
        if (!std::regex_search(line, m,
                               std::regex(R"(^ -- .*>  [A-Z][a-z]{2}, +(\d+) ([A-Z][a-z]{2}) (\d{4}) )")))
            continue;
        int month = 0;
        while (month < 12 && m[2] != months[month])
            ++month;
        const int day = std::stoi(m[1]);
        release.day = m[3].str() + (month < 9 ? "-0" : "-") + std::to_string(month + 1) +
                      (day < 10 ? "-0" : "-") + std::to_string(day);
        break;
    }
    return release;
}

// The first line of a program's answer: a line naming the decoder's path may follow it.
std::string firstLine(const std::string& command)
{
    const std::string out = run(command).out;
    return out.substr(0, out.find('\n'));
}

std::string titleLine(const std::string& page)
{
    std::istringstream lines(readFile(MAN_DIR "/" + page));
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 4, ".TH ") == 0)
            return line;
    return "";
}

std::string packageVersion()
{
    std::smatch m;
    const std::string config = readFile(BINARY_DIR "/CPackConfig.cmake");
    const std::regex line(R"re(\nset\(CPACK_PACKAGE_VERSION "([^"]*)"\))re");
    return std::regex_search(config, m, line) ? m[1].str() : "";
}

}  // namespace

// A place that states the release, what it says and what the change log has it say.
struct Statement {
    const char* what;
    std::string (*said)();
    std::string (*expected)(const Release&);
};

using Statements = Rows<Statement>;

TEST_P(Statements, AreTheNewestChangelogEntrys)
{
    const Release release = newestEntry();
    ASSERT_NE(release.version, "");
    ASSERT_NE(release.day, "");
    EXPECT_EQ(GetParam().said(), GetParam().expected(release));
}

INSTANTIATE_TEST_SUITE_P(
    Version, Statements,
    testing::Values(Statement{"server's --version", [] { return firstLine(quote(SERVER) + " --version"); },
                              [](const Release& r) { return "server (msgstream) " + r.version; }},
                    Statement{"client's --version", [] { return firstLine(quote(CLIENT) + " --version"); },
                              [](const Release& r) { return "client (msgstream) " + r.version; }},
                    Statement{"server's page", [] { return titleLine("server.1"); },
                              [](const Release& r) {
                                  return ".TH SERVER 1 " + r.day + " \"msgstream " + r.version +
                                         "\" \"User Commands\"";
                              }},
                    Statement{"client's page", [] { return titleLine("client.1"); },
                              [](const Release& r) {
                                  return ".TH CLIENT 1 " + r.day + " \"msgstream " + r.version +
                                         "\" \"User Commands\"";
                              }},
                    Statement{"the package", packageVersion, [](const Release& r) { return r.version; }}),
    rowName<Statement>);
