// Names the cases of a table after their name field; the tables spell it name or Name.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace case_name {

template <class Case>
auto Of(const Case& c, int) -> decltype(std::string(c.name)) {
    return std::string(c.name);
}

template <class Case>
std::string Of(const Case& c, long) {
    return std::string(c.Name);
}

}  // namespace case_name

struct CaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return case_name::Of(info.param, 0);
    }
};
