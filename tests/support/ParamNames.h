#pragma once
// Names for the cases of a parameterised suite, so that test lists and ctest show what a case is and not only
// its index: the index (two cases may print alike once reduced to a name), then the parameter as its PrintTo
// prints it, each run of other characters than letters and digits made one underscore ("-" before a digit
// reads "minus").
#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace testing_support {

inline std::string IdentifierOf(const std::string& text) {
    std::string name;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (std::isalnum(c)) {
            name += char(c);
        } else if (c == '-' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            name += name.empty() || name.back() == '_' ? "minus" : "_minus";
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name.empty() ? std::string("empty") : name;
}

struct PrintedName {
    template <class P> std::string operator()(const ::testing::TestParamInfo<P>& info) const {
        return std::to_string(info.index) + '_' + IdentifierOf(::testing::PrintToString(info.param));
    }
};

} // namespace testing_support
