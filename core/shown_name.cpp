// Names as the lines show them: escapes for what a terminal would obey or
// what reads ambiguously, in the narrow encoding.
#include "core/shown_name.h"

#include <algorithm>
#include <vector>

#include "platform/text.h"

namespace core {

namespace {

// Characters that reorder the text around them on the screen.
bool isBidiControl(std::uint32_t c) {
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isSurrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The mask matters where wchar_t has 16 bits: it drops whatever widening put above them, so the
// range checks compare plain UTF-16 units. A wider wchar_t keeps all 32 bits.
std::uint32_t codeOf(wchar_t c) { return static_cast<std::uint32_t>(c) & (sizeof(wchar_t) == 2 ? 0xFFFFu : ~0u); }

// A shown name in pieces: a character (or a surrogate pair) as it is, or an escape.
struct ShownPiece {
    std::wstring text;
    // Set for what escapeOf builds: shownFrom copies such a piece unchanged, so the "\" that
    // begins it isn't taken for one of the name's own.
    bool escape = false;
};

ShownPiece escapeOf(wchar_t kind, std::uint32_t value, int digits) {
    static constexpr wchar_t kHex[] = L"0123456789abcdef";
    ShownPiece piece{{L'\\', kind}, true};
    // Takes four bits at a time from the highest digit down, so leading zeros stay: kind "x",
    // value 0x1b and 2 digits give "\x1b", and value 7 gives "\x07".
    for (int i = digits - 1; i >= 0; --i) piece.text.push_back(kHex[(value >> (4 * i)) & 0xF]);
    return piece;
}

// Appends one piece per character, leaving a "\" as an ordinary piece: whether it needs escaping
// depends on what follows, which shownFrom knows only once the pieces are complete.
void addShown(std::vector<ShownPiece>& pieces, std::wstring_view wide) {
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const std::uint32_t c = codeOf(wide[i]);
        if (c < 0x20 || c == 0x7F) {
            pieces.push_back(escapeOf(L'x', c, 2));
        } else if (isControl(c) || isBidiControl(c)) {
            pieces.push_back(escapeOf(L'u', c, 4));
        } else if (isSurrogate(c)) {
            // Only a high unit directly followed by a low one is a pair, and only where wchar_t
            // has 16 bits. D83D DE00 stays together as one piece, while D83D before "a", or DE00
            // alone, becomes an escape.
            const bool pair = sizeof(wchar_t) == 2 && c < 0xDC00 && i + 1 < wide.size() &&
                              codeOf(wide[i + 1]) >= 0xDC00 && codeOf(wide[i + 1]) <= 0xDFFF;
            if (pair) {
                pieces.push_back({std::wstring(wide.substr(i, 2))});
                // The low half is already in the piece; without this step the loop would meet it
                // again and escape it as unpaired.
                ++i;
            } else {
                pieces.push_back(escapeOf(L'u', c, 4));
            }
        } else {
            pieces.push_back({std::wstring(1, wide[i])});
        }
    }
}

bool isHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

// Whether `text` begins as what follows the "\" of an escape does.
bool readsAsEscape(std::wstring_view text) {
    // The size must exceed the digit count because the kind letter comes first: "x41" is 3 long
    // for 2 digits. The letter must be lower-case, the digits may be in either case, and any other
    // start gives 0 and so false.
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
        // Five characters are enough to decide, as the longest match is "u" and four digits. A
        // following escape starts with "\", so it can't complete a match.
        for (std::size_t j = i + 1; j < pieces.size() && after.size() < 5; ++j) after += pieces[j].text;
        // A name spelled "a\x41" comes out as "a\x5cx41", while in "car\skin" the "s" starts no
        // escape and the separator stays.
        shown += readsAsEscape(after) ? L"\\x5c" : L"\\";
    }
    return platform::narrowForDisplay(shown);
}

bool needsNoEscape(wchar_t c) { return codeOf(c) >= 0x20 && codeOf(c) < 0x7F && c != L'\\'; }

}  // namespace

bool isControl(std::uint32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

bool hasControl(std::wstring_view name) {
    return std::any_of(name.begin(), name.end(), [](wchar_t c) { return isControl(codeOf(c)); });
}

bool hasControl(std::string_view narrow) {
    std::wstring wide;
    if (platform::wideFromNarrow(narrow, wide)) return hasControl(wide);
    // Without a wide form the bytes are judged as code values, so a byte from 0x80 to 0x9F counts
    // as a control here.
    return std::any_of(narrow.begin(), narrow.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); });
}

// UTF-8 bytes, each byte of what is no character escaped.
std::string shownUtf8(std::string_view utf8) {
    std::wstring wide;
    if (platform::wideFromUtf8(utf8, wide)) return shownWide(wide);
    std::vector<ShownPiece> pieces;
    while (!utf8.empty()) {
        const auto lead = static_cast<unsigned char>(utf8[0]);
        // The lead byte gives the length to try, capped at what is left so that a sequence cut off
        // at the end can't make remove_prefix go past it.
        const std::size_t size = std::min<std::size_t>(utf8.size(), lead >= 0xF0   ? 4
                                                                    : lead >= 0xE0 ? 3
                                                                    : lead >= 0xC0 ? 2
                                                                                   : 1);
        if (platform::wideFromUtf8(utf8.substr(0, size), wide)) {
            addShown(pieces, wide);
            utf8.remove_prefix(size);
        } else {
            pieces.push_back(escapeOf(L'x', lead, 2));
            // Only the lead byte is dropped, so the next one is tried as a start of its own: in E2
            // 82 7A the first two bytes become "\xe2\x82" and the "z" is kept.
            utf8.remove_prefix(1);
        }
    }
    return shownFrom(pieces);
}

std::string shownWide(std::wstring_view wide) {
    // Shortcut for names in which addShown would escape nothing; a "\" or a surrogate, even a
    // paired one, takes the longer way through the pieces.
    if (std::all_of(wide.begin(), wide.end(), [](wchar_t c) { return needsNoEscape(c) || codeOf(c) >= 0xA0; }) &&
        std::none_of(wide.begin(), wide.end(),
                     [](wchar_t c) { return isBidiControl(codeOf(c)) || isSurrogate(codeOf(c)); }))
        return platform::narrowForDisplay(wide);
    std::vector<ShownPiece> pieces;
    addShown(pieces, wide);
    return shownFrom(pieces);
}

std::string shownName(std::string_view name) {
    // Printable ASCII without a "\" needs no conversion. A path with "\" separators fails this
    // test and is decided in shownFrom.
    if (std::all_of(name.begin(), name.end(), [](char c) { return needsNoEscape(static_cast<unsigned char>(c)); }))
        return std::string(name);
    std::wstring wide;
    if (platform::wideFromNarrow(name, wide)) return shownWide(wide);
    // Character by character, each byte of what is none escaped.
    std::vector<ShownPiece> pieces;
    while (!name.empty()) {
        // At least one byte is taken, so the loop moves on even for a reported size of 0.
        const std::size_t size = std::max<std::size_t>(1, platform::firstCharacterSize(name));
        if (platform::wideFromNarrow(name.substr(0, size), wide)) {
            addShown(pieces, wide);
        } else {
            // Unlike shownUtf8, this escapes all the bytes of the failed unit at once and goes on
            // behind it.
            for (const char byte : name.substr(0, size))
                pieces.push_back(escapeOf(L'x', static_cast<unsigned char>(byte), 2));
        }
        name.remove_prefix(size);
    }
    return shownFrom(pieces);
}

}  // namespace core
