// Tables whose rows are whole runs, each row a test of its own: named from its `what`, its words
// joined by underscores, so that one row runs alone (--gtest_filter) and a failure names it.
#pragma once

#include <cctype>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <type_traits>

// A row: a struct whose `what` says what the row shows. (Only such a struct is printed so.)
template <typename Row>
concept TableRow = std::is_convertible_v<decltype(Row::what), const char*>;

// A table's fixture: `using Name = Rows<Row>;`, then TEST_P(Name, ...).
template <typename Row>
using Rows = testing::TestWithParam<Row>;

template <typename Row>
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
