// Tables whose rows are whole runs, each row a test of its own: named from its `what`, its words
// joined by underscores, so that one row runs alone (--gtest_filter) and a failure names it.
#pragma once

#include <cctype>
#include <concepts>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

// A row: a struct whose `what` says what the row shows.
template <typename Row>
concept TableRow = requires(const Row& row) {
    { row.what } -> std::convertible_to<const char*>;
};

// A table's fixture: `using Name = Rows<Row>;`, then TEST_P(Name, ...).
template <TableRow Row>
class Rows : public testing::TestWithParam<Row> {};

template <TableRow Row>
std::string rowName(const testing::TestParamInfo<Row>& info)
{
    std::string name;
    for (const char* c = info.param.what; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// gtest shows a row by its description, not its bytes.
template <TableRow Row>
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.what;
}
