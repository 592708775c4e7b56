// Names as the lines show them: escapes for what a terminal would obey or
// what reads ambiguously, in the narrow encoding.
#include "core/shared/shown_name.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/text.h"

namespace core {

namespace {

// Every character of general category Cf, Zl or Zp in Unicode 15.0
// (UnicodeData.txt of Debian's unicode-data 15.0.0), as ranges of code
// points: neither the C++ library nor our dependencies tell categories
// without Qt.
struct CodeRange {
    std::uint32_t first, last;
};
constexpr CodeRange kFormatCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

bool isSurrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

std::uint32_t codeOf(wchar_t c) { return static_cast<std::uint32_t>(c) & (sizeof(wchar_t) == 2 ? 0xFFFFu : ~0u); }

// The pair of UTF-16 halves at `at` (Windows), or none.
bool isSurrogatePairAt(std::wstring_view wide, std::size_t at) {
    return sizeof(wchar_t) == 2 && at + 1 < wide.size() && codeOf(wide[at]) >= 0xD800 && codeOf(wide[at]) < 0xDC00 &&
           codeOf(wide[at + 1]) >= 0xDC00 && codeOf(wide[at + 1]) <= 0xDFFF;
}

std::uint32_t pairedCode(wchar_t high, wchar_t low) {
    return 0x10000 + ((codeOf(high) - 0xD800) << 10) + (codeOf(low) - 0xDC00);
}

// A shown name in pieces: a character (or a surrogate pair) as it is, or an escape.
struct ShownPiece {
    std::wstring text;
    bool escape = false;
};

ShownPiece escapeOf(wchar_t kind, std::uint32_t value, int digits) {
    static constexpr wchar_t kHex[] = L"0123456789abcdef";
    ShownPiece piece{{L'\\', kind}, true};
    for (int i = digits - 1; i >= 0; --i) piece.text.push_back(kHex[(value >> (4 * i)) & 0xF]);
    return piece;
}

// A character beyond U+FFFF escaped as its UTF-16 halves, as on Windows,
// so that "\uHHHH" stays four digits everywhere.
void addEscaped(std::vector<ShownPiece>& pieces, std::uint32_t c) {
    if (c <= 0xFFFF) {
        pieces.push_back(escapeOf(L'u', c, 4));
        return;
    }
    pieces.push_back(escapeOf(L'u', 0xD800 + ((c - 0x10000) >> 10), 4));
    pieces.push_back(escapeOf(L'u', 0xDC00 + ((c - 0x10000) & 0x3FF), 4));
}

void addShown(std::vector<ShownPiece>& pieces, std::wstring_view wide) {
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const std::uint32_t c = codeOf(wide[i]);
        if (c < 0x20 || c == 0x7F) {
            pieces.push_back(escapeOf(L'x', c, 2));
        } else if (isControl(c) || isFormatCharacter(c)) {
            addEscaped(pieces, c);
        } else if (isSurrogatePairAt(wide, i)) {
            const std::uint32_t paired = pairedCode(wide[i], wide[i + 1]);
            if (isFormatCharacter(paired)) addEscaped(pieces, paired);
            else pieces.push_back({std::wstring(wide.substr(i, 2))});
            ++i;
        } else if (isSurrogate(c)) {
            pieces.push_back(escapeOf(L'u', c, 4));
        } else {
            pieces.push_back({std::wstring(1, wide[i])});
        }
    }
}

bool isHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

// Whether `text` begins as what follows the "\" of an escape does.
bool readsAsEscape(std::wstring_view text) {
    const std::size_t digits = text.starts_with(L'x') ? 2 : text.starts_with(L'u') ? 4 : 0;
    return digits && text.size() > digits && std::all_of(text.begin() + 1, text.begin() + 1 + digits, isHexDigit);
}

std::string shownFrom(const std::vector<ShownPiece>& pieces) {
    std::wstring shown;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].escape || pieces[i].text != L"\\") {
            shown += pieces[i].text;
            continue;
        }
        // A "\" that would read as an escape with what follows is one itself.
        std::wstring after;
        for (std::size_t j = i + 1; j < pieces.size() && after.size() < 5; ++j) after += pieces[j].text;
        shown += readsAsEscape(after) ? L"\\x5c" : L"\\";
    }
    return platform::narrowForDisplay(shown);
}

bool needsNoEscape(wchar_t c) { return codeOf(c) >= 0x20 && codeOf(c) < 0x7F && c != L'\\'; }

}  // namespace

bool isControl(std::uint32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

bool isFormatCharacter(std::uint32_t c) {
    const auto after = std::upper_bound(std::begin(kFormatCharacters), std::end(kFormatCharacters), c,
                                        [](std::uint32_t code, const CodeRange& range) { return code < range.first; });
    return after != std::begin(kFormatCharacters) && c <= std::prev(after)->last;
}

bool hasUnsafeCharacter(std::wstring_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        std::uint32_t c = codeOf(name[i]);
        if (isSurrogatePairAt(name, i)) {
            c = pairedCode(name[i], name[i + 1]);
            ++i;
        }
        if (isControl(c) || isFormatCharacter(c)) return true;
    }
    return false;
}

// UTF-8 bytes, each byte of what is no character escaped.
std::string shownUtf8(std::string_view utf8) {
    std::wstring wide;
    if (platform::succeeded(platform::wideFromUtf8(utf8, wide))) return shownWide(wide);
    std::vector<ShownPiece> pieces;
    while (!utf8.empty()) {
        const auto lead = static_cast<unsigned char>(utf8[0]);
        const std::size_t size = std::min<std::size_t>(utf8.size(), lead >= 0xF0   ? 4
                                                                    : lead >= 0xE0 ? 3
                                                                    : lead >= 0xC0 ? 2
                                                                                   : 1);
        if (platform::succeeded(platform::wideFromUtf8(utf8.substr(0, size), wide))) {
            addShown(pieces, wide);
            utf8.remove_prefix(size);
        } else {
            pieces.push_back(escapeOf(L'x', lead, 2));
            utf8.remove_prefix(1);
        }
    }
    return shownFrom(pieces);
}

std::string shownWide(std::wstring_view wide) {
    if (std::all_of(wide.begin(), wide.end(), [](wchar_t c) { return needsNoEscape(c) || codeOf(c) >= 0xA0; }) &&
        std::none_of(wide.begin(), wide.end(),
                     [](wchar_t c) { return isFormatCharacter(codeOf(c)) || isSurrogate(codeOf(c)); }))
        return platform::narrowForDisplay(wide);
    std::vector<ShownPiece> pieces;
    addShown(pieces, wide);
    return shownFrom(pieces);
}

std::string shownName(std::string_view name) {
    if (std::all_of(name.begin(), name.end(), [](char c) { return needsNoEscape(static_cast<unsigned char>(c)); }))
        return std::string(name);
    std::wstring wide;
    if (platform::succeeded(platform::wideFromNarrow(name, wide))) return shownWide(wide);
    // Character by character, each byte of what is none escaped.
    std::vector<ShownPiece> pieces;
    while (!name.empty()) {
        const std::size_t size = std::max<std::size_t>(1, platform::firstCharacterSize(name));
        if (platform::succeeded(platform::wideFromNarrow(name.substr(0, size), wide))) {
            addShown(pieces, wide);
        } else {
            for (const char byte : name.substr(0, size))
                pieces.push_back(escapeOf(L'x', static_cast<unsigned char>(byte), 2));
        }
        name.remove_prefix(size);
    }
    return shownFrom(pieces);
}

}  // namespace core
