// Names parameterised cases after their descriptions ("a named pipe" becomes
// a_named_pipe), so that a failing case says which one it is.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace testsupport {

inline std::string caseName(std::string_view description) {
    std::string name;
    bool gap = false;
    for (const char c : description) {
        if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) {
            if (gap && !name.empty()) name.push_back('_');
            name.push_back(c);
            gap = false;
        } else {
            gap = true;
        }
    }
    return name.empty() ? std::string("unnamed") : name;
}

// For INSTANTIATE_TEST_SUITE_P: the case's `what`.
struct NamedByWhat {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return caseName(info.param.what);
    }
};

}  // namespace testsupport
