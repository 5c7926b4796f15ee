/* SPDX-License-Identifier: MIT */
// Names of parameterised cases. GoogleTest takes only ASCII letters, digits
// and underscores in them, and a case whose name breaks that fails the whole
// suite at start-up, not the one case.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace zelmtest {

// `text` as a case name: kept as it is when GoogleTest takes it already,
// else its runs of letters and digits, each begun with a capital
// ("text line" gives "TextLine", "write-off" "WriteOff"). What has no such
// run at all (Cyrillic, say) gives "Unnamed".
inline std::string caseName(std::string_view text) {
    const auto fits = [](char c) { return (c >= 0 && std::isalnum(static_cast<unsigned char>(c))) || c == '_'; };
    bool valid = !text.empty();
    for (char c : text) valid = valid && fits(c);
    if (valid) return std::string(text);
    std::string name;
    bool wordStart = true;
    for (char c : text) {
        const bool letterOrDigit = c >= 0 && std::isalnum(static_cast<unsigned char>(c));
        if (letterOrDigit) name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        wordStart = !letterOrDigit;
    }
    return name.empty() ? "Unnamed" : name;
}

// For INSTANTIATE_TEST_SUITE_P: each case named by its row's `name`.
struct ByName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case> &info) const {
        return caseName(info.param.name);
    }
};
inline constexpr ByName byName{};

} // namespace zelmtest
