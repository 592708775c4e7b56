// How every line shows a name: escapes for what a terminal would obey, and a
// form that reads back to the name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/shown_name.h"
#include "tests/support/Portable.h"

namespace fs = std::filesystem;

namespace {

std::string u8(const fs::path& path) {
    const auto text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// Reads a shown name back: "\xHH" is a byte, "\uHHHH" a character (in UTF-8),
// any other "\" itself.
std::string unescaped(const std::string& shown) {
    const auto hex = [&](std::size_t at, std::size_t digits) {
        return at + digits <= shown.size() &&
               shown.substr(at, digits).find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    };
    std::string name;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == '\\' && i + 1 < shown.size() && shown[i + 1] == 'x' && hex(i + 2, 2)) {
            name += static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else if (shown[i] == '\\' && i + 1 < shown.size() && shown[i + 1] == 'u' && hex(i + 2, 4)) {
            name +=
                u8(fs::path(std::u32string(1, static_cast<char32_t>(std::stoi(shown.substr(i + 2, 4), nullptr, 16)))));
            i += 5;
        } else {
            name += shown[i];
        }
    }
    return name;
}

TEST(ShownName, EscapesWhatATerminalObeysAndReadsBackUnambiguously) {
    struct Case {
        std::string name, shown;
    };
    std::vector<Case> cases = {
        {"plain name.zip", "plain name.zip"},
        {"a\\b\\", "a\\b\\"},
        {"C:\\users\\xavier\\Downloads\\\\server", "C:\\users\\xavier\\Downloads\\\\server"},
        {"a\\x1b", "a\\x5cx1b"},
        {"a\\xAB\\x1", "a\\x5cxAB\\x1"},
        {"a\\u202e", "a\\x5cu202e"},
        {"a\\u20", "a\\u20"},
        {"\x1b[2J\r\n\a\x7f", "\\x1b[2J\\x0d\\x0a\\x07\\x7f"},
        {"a\\\x1b", "a\\\\x1b"},
        {"a\\\\x1b", "a\\\\x5cx1b"},
        {std::string("nul\0.zip", 8), "nul\\x00.zip"},
    };
    if (!testsupport::kWindows) {
        // Beyond ASCII: UTF-8, the narrow encoding on POSIX.
        cases.push_back(
            {"\xc2\x9b"
             "1m\xc2\x85",
             "\\u009b1m\\u0085"});
        cases.push_back(
            {"gpj.\xe2\x80\xae"
             "exe\xe2\x81\xa6\xe2\x80\x8f",
             "gpj.\\u202eexe\\u2066\\u200f"});
        cases.push_back({"caf\xc3\xa9 \xe6\x97\xa5", "caf\xc3\xa9 \xe6\x97\xa5"});
        cases.push_back(
            {"ab\xff\xfe\xed\xa0\x80"
             "c\\",
             "ab\\xff\\xfe\\xed\\xa0\\x80c\\"});
        cases.push_back({"\\\xff", "\\\\xff"});
    }
    for (const auto& c : cases) {
        const std::string shown = core::shownName(c.name);
        EXPECT_EQ(shown, c.shown) << c.shown;
        EXPECT_EQ(unescaped(shown), c.name) << c.shown;
        for (const char byte : shown) EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) << c.shown;
    }
}

}  // namespace
