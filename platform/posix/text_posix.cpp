// UTF-8 text: decoded, lowered by the C.UTF-8 locale's tables (the process's
// own locale may be "C", which knows ASCII only), encoded again.
#include "platform/text.h"

#include <cstdint>

#include <locale.h>

#include <locale>
#include <stdexcept>

namespace platform {

namespace {

// Converts between UTF-8 bytes and code points, one character at a time, and builds lower-casing,
// wide/narrow conversion and display text on that. Readers loop over a shrinking view: decode the
// front, use the code, drop the bytes it took. A size of 0 marks bytes that form no character, and
// each caller picks its own answer: keep the byte, count it as one, or fail. A separate scope
// object switches the calling thread's C locale and puts it back.
struct Decoded {
    char32_t code = 0;
    std::size_t size = 0;  // 0: the bytes there are no UTF-8 character
};

// `text` must not be empty: the lead byte is read before any length check.
Decoded decode(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t size = 0;
    char32_t code = 0;
    char32_t least = 0;  // the smallest code of this size: shorter forms are no character
    if (lead < 0x80) return {lead, 1};
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII; leads
    // above 0xF4 would pass 0x10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return {};
    }
    if (text.size() < size) return {};
    for (std::size_t i = 1; i < size; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {};
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // The lead byte alone can't rule these out: E0 80 80 has the right shape but yields 0, below
    // 0x800, and ED A0 80 yields the surrogate 0xD800.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
    return {code, size};
}

// Appends without checking `code`; the conversions from wide text test it with isCharacter()
// first.
void encode(char32_t code, std::string& out) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Unicode's case tables; ASCII only where the system has no C.UTF-8 locale.
const std::ctype<wchar_t>& unicodeCase() {
    static const std::locale locale = [] {
        try {
            return std::locale("C.UTF-8");
        } catch (const std::runtime_error&) {
            return std::locale::classic();
        }
    }();
    // The facet belongs to the locale, so the reference stays good only because that locale is
    // static.
    return std::use_facet<std::ctype<wchar_t>>(locale);
}

}  // namespace

std::size_t firstCharacterSize(std::string_view text) {
    if (text.empty()) return 0;
    const Decoded first = decode(text);
    // Never 0 for a text with bytes left, so a caller stepping by this size always advances.
    return first.size ? first.size : 1;
}

std::string toLowerNative(std::string_view text) {
    static_assert(sizeof(wchar_t) >= sizeof(char32_t), "a wchar_t holds every code point here");
    const std::ctype<wchar_t>& cases = unicodeCase();
    std::string lowered;
    // Only an estimate: a lowered letter may take a different number of bytes.
    lowered.reserve(text.size());
    while (!text.empty()) {
        const Decoded character = decode(text);
        if (character.size == 0) {
            lowered.push_back(text.front());
            // Drops just one byte, so a valid character right after a stray byte is still found.
            text.remove_prefix(1);
            continue;
        }
        const wchar_t lower = cases.tolower(static_cast<wchar_t>(character.code));
        encode(static_cast<char32_t>(lower), lowered);
        text.remove_prefix(character.size);
    }
    return lowered;
}

namespace {

bool isCharacter(wchar_t c) {
    // Unsigned, so a negative wchar_t becomes a huge value and fails the range test.
    const auto code = static_cast<std::uint32_t>(c);
    return code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

}  // namespace

std::error_code narrowFromWide(std::wstring_view wide, std::string& narrow) {
    narrow.clear();
    narrow.reserve(wide.size());
    for (const wchar_t c : wide) {
        // On failure `narrow` keeps what was converted before the bad character.
        if (!isCharacter(c)) return error::kNoUnicodeTranslation;
        encode(static_cast<char32_t>(c), narrow);
    }
    return {};
}

std::error_code wideFromUtf8(std::string_view utf8, std::wstring& wide) {
    wide.clear();
    while (!utf8.empty()) {
        const Decoded character = decode(utf8);
        if (character.size == 0) return error::kNoUnicodeTranslation;
        wide.push_back(static_cast<wchar_t>(character.code));
        utf8.remove_prefix(character.size);
    }
    return {};
}

std::error_code wideFromNarrow(std::string_view narrow, std::wstring& wide) { return wideFromUtf8(narrow, wide); }

std::string narrowForDisplay(std::wstring_view wide) {
    std::string narrow;
    for (const wchar_t c : wide) {
        if (isCharacter(c)) encode(static_cast<char32_t>(c), narrow);
        else narrow.push_back('?');
    }
    return narrow;
}

// Only the character type changes; where the system has no C.UTF-8 locale,
// names that aren't ASCII can't be converted (and are refused as such).
NarrowTextScope::NarrowTextScope() {
    const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    // Both members stay null, which tells the destructor there is nothing to restore.
    if (utf8 == static_cast<locale_t>(nullptr)) return;
    own_ = utf8;
    // uselocale() acts on the calling thread alone, so the scope must end on the thread that began
    // it, and nested scopes in reverse order.
    previous_ = ::uselocale(utf8);
}

NarrowTextScope::~NarrowTextScope() {
    // The previous locale is put back before ours is freed, since a locale in use must not be
    // freed.
    if (!own_) return;
    ::uselocale(static_cast<locale_t>(previous_));
    ::freelocale(static_cast<locale_t>(own_));
}

const char* legacyZipNameCharset() { return "CP437"; }

}  // namespace platform
