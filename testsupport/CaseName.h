// Names for the cases of a value-parameterised test, so that test names (and
// the ctest names made from them) read as the cases:
//
//   struct Scenario { std::string name; ... };
//   void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }
//   INSTANTIATE_TEST_SUITE_P(Rules, ScenarioTest, ::testing::Values(...), quilltest::CaseName());
//
// PrintTo, beside the case type, is what a failure report shows as
// "GetParam() = ..."; without it the report shows the case's bytes.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace quilltest {

// `text` as a test name: each run of characters other than letters and
// digits becomes one "_", none at either end; "Empty" for a text without
// letters or digits.
inline std::string TestNameOf(std::string_view text) {
    std::string name;
    bool gap = false;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap && !name.empty()) name += '_';
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name.empty() ? "Empty" : name;
}

// The test name of a case that has a `name` member.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return TestNameOf(info.param.name);
    }
};

}  // namespace quilltest
