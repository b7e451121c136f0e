// Tables whose rows are whole runs, each row a test of its own: named from its `what`, its words
// joined by underscores, so that one row runs alone (--gtest_filter) and a failure names it.
#pragma once

#include <cctype>
#include <gtest/gtest.h>
#include <string>

template <typename Row>
std::string rowName(const testing::TestParamInfo<Row>& info)
{
    std::string name;
    for (const char* c = info.param.what; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}
