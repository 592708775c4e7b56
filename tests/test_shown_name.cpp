// How every line shows a name: escapes for what a terminal would obey, and a
// form that reads back to the name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/shared/shown_name.h"
#include "tests/support/Portable.h"

namespace fs = std::filesystem;

namespace {

std::string u8(const fs::path& path) {
    const auto text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// Reads a shown name back: "\xHH" is a byte, "\uHHHH" a character (in UTF-8;
// two of them the halves of one beyond U+FFFF), any other "\" itself.
std::string unescaped(const std::string& shown) {
    const auto hex = [&](std::size_t at, std::size_t digits) {
        return at + digits <= shown.size() &&
               shown.substr(at, digits).find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    };
    const auto escapedCode = [&](std::size_t at) -> int {
        if (at + 1 >= shown.size() || shown[at] != '\\' || shown[at + 1] != 'u' || !hex(at + 2, 4)) return -1;
        return std::stoi(shown.substr(at + 2, 4), nullptr, 16);
    };
    std::string name;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == '\\' && i + 1 < shown.size() && shown[i + 1] == 'x' && hex(i + 2, 2)) {
            name += static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else if (const int code = escapedCode(i); code >= 0) {
            char32_t c = static_cast<char32_t>(code);
            const int low = escapedCode(i + 6);
            if (code >= 0xD800 && code < 0xDC00 && low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + static_cast<char32_t>(low - 0xDC00);
                i += 6;
            }
            name += u8(fs::path(std::u32string(1, c)));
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

// Every kind of character that is invisible or moves the text around it is
// escaped, each kind once: Unicode's format characters (Cf) of every sort and
// its line and paragraph separators (Zl, Zp), so that no name can show as
// another ("bidi\u202eexe.txt" as "biditxt.exe") or break a line. Spaces
// (Zs) show as space and stay; so do the letters around a mark.
TEST(ShownName, EscapesEveryFormatAndSeparatorCharacter) {
    if (testsupport::kWindows) GTEST_SKIP() << "names beyond the ANSI code page: UTF-8, the narrow encoding on POSIX";
    struct Case {
        const char* kind;
        std::string name, shown;
    };
    const std::vector<Case> cases = {
        {"soft hyphen",
         "a\xc2\xad"
         "b",
         "a\\u00adb"},
        {"Arabic letter mark",
         "a\xd8\x9c"
         "b",
         "a\\u061cb"},
        {"Arabic number sign",
         "\xd8\x80"
         "1",
         "\\u06001"},
        {"left-to-right and right-to-left marks",
         "\xe2\x80\x8e"
         "a\xe2\x80\x8f",
         "\\u200ea\\u200f"},
        {"zero width space, non-joiner, joiner",
         "a\xe2\x80\x8b"
         "b\xe2\x80\x8c"
         "c\xe2\x80\x8d"
         "d",
         "a\\u200bb\\u200cc\\u200dd"},
        {"right-to-left override",
         "bidi\xe2\x80\xae"
         "exe.txt",
         "bidi\\u202eexe.txt"},
        {"embeddings and pop",
         "\xe2\x80\xaa"
         "a\xe2\x80\xab"
         "b\xe2\x80\xac",
         "\\u202aa\\u202bb\\u202c"},
        {"isolates",
         "\xe2\x81\xa6"
         "a\xe2\x81\xa9",
         "\\u2066a\\u2069"},
        {"word joiner and invisible operators",
         "a\xe2\x81\xa0"
         "b\xe2\x81\xa4",
         "a\\u2060b\\u2064"},
        {"deprecated shaping controls", "a\xe2\x81\xaf", "a\\u206f"},
        {"byte order mark",
         "\xef\xbb\xbf"
         "name",
         "\\ufeffname"},
        {"interlinear annotation",
         "\xef\xbf\xb9"
         "a\xef\xbf\xbb",
         "\\ufff9a\\ufffb"},
        {"Mongolian vowel separator", "a\xe1\xa0\x8e", "a\\u180e"},
        {"line separator",
         "a\xe2\x80\xa8"
         "Imported x",
         "a\\u2028Imported x"},
        {"paragraph separator",
         "a\xe2\x80\xa9"
         "b",
         "a\\u2029b"},
        // Beyond U+FFFF: as the UTF-16 halves, four digits each.
        {"Kaithi number sign", "\xf0\x91\x82\xbd", "\\ud804\\udcbd"},
        {"language tag and tag letters",
         "a\xf3\xa0\x80\x81"
         "\xf3\xa0\x81\xa5"
         "\xf3\xa0\x81\xbf",
         "a\\udb40\\udc01\\udb40\\udc65\\udb40\\udc7f"},
        {"musical beam", "\xf0\x9d\x85\xb3", "\\ud834\\udd73"},
        // Neighbours of those that show as themselves.
        {"letters beside them", "\xc2\xac\xc2\xae\xd8\x9b\xe2\x80\xa7\xe2\x81\xa5\xef\xbf\xbc\xf0\x9f\x98\x80",
         "\xc2\xac\xc2\xae\xd8\x9b\xe2\x80\xa7\xe2\x81\xa5\xef\xbf\xbc\xf0\x9f\x98\x80"},
        {"spaces",
         "a\xc2\xa0"
         "b\xe2\x80\x89"
         "c\xe3\x80\x80"
         "d",
         "a\xc2\xa0"
         "b\xe2\x80\x89"
         "c\xe3\x80\x80"
         "d"},
    };
    for (const auto& c : cases) {
        const std::string shown = core::shownName(c.name);
        EXPECT_EQ(shown, c.shown) << c.kind;
        EXPECT_EQ(unescaped(shown), c.name) << c.kind;
        // The same through a wide name and an archive's UTF-8.
        EXPECT_EQ(core::shownUtf8(c.name), c.shown) << c.kind;
        std::wstring wide;
        for (const char32_t code : fs::path(std::u8string(c.name.begin(), c.name.end())).u32string())
            wide.push_back(static_cast<wchar_t>(code));
        EXPECT_EQ(core::shownWide(wide), c.shown) << c.kind;
        EXPECT_EQ(core::hasUnsafeCharacter(wide), c.shown != c.name) << c.kind;
    }
}

}  // namespace
