// Text in the ANSI code page, as the system reads it: a double-byte code page
// has lead bytes, and the system lowers its own text.
#include <windows.h>

#include <climits>
#include <string>

#include "platform/text.h"

namespace platform {

std::size_t firstCharacterSize(std::string_view text) {
    if (text.empty()) return 0;
    return text.size() >= 2 && ::IsDBCSLeadByte(static_cast<BYTE>(text[0])) ? 2 : 1;
}

std::string toLowerNative(std::string_view text) {
    std::string lowered(text);
    if (!lowered.empty()) ::CharLowerBuffA(lowered.data(), static_cast<DWORD>(lowered.size()));
    return lowered;
}

namespace {

// WC_NO_BEST_FIT_CHARS and the default-character check are refused for UTF-8
// (a system set to "use Unicode UTF-8 for worldwide language support"), where
// only an unpaired surrogate has no form, which WC_ERR_INVALID_CHARS catches.
bool toAnsi(std::wstring_view wide, std::string& narrow, bool exact) {
    narrow.clear();
    if (wide.empty()) return true;
    const UINT codePage = ::GetACP();
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? (exact ? WC_ERR_INVALID_CHARS : 0) : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* const usedDefaultOut = utf8 ? nullptr : &usedDefault;
    const int length = static_cast<int>(wide.size());
    const int size =
        ::WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, utf8 ? nullptr : "?", usedDefaultOut);
    if (size <= 0) return false;
    narrow.resize(static_cast<std::size_t>(size));
    if (::WideCharToMultiByte(codePage, flags, wide.data(), length, narrow.data(), size, utf8 ? nullptr : "?",
                              usedDefaultOut) != size)
        return false;
    return !(exact && usedDefault);
}

// Refuses what isn't text of `codePage` rather than reading it as something else.
bool toWide(UINT codePage, std::string_view text, std::wstring& wide) {
    wide.clear();
    if (text.empty()) return true;
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) return false;
    wide.resize(static_cast<std::size_t>(length));
    return ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length) == length;
}

}  // namespace

std::error_code narrowFromWide(std::wstring_view wide, std::string& narrow) {
    if (toAnsi(wide, narrow, true)) return {};
    narrow.clear();
    return error::kNoUnicodeTranslation;
}

std::error_code wideFromUtf8(std::string_view utf8, std::wstring& wide) {
    return toWide(CP_UTF8, utf8, wide) ? std::error_code() : error::kNoUnicodeTranslation;
}

std::error_code wideFromNarrow(std::string_view narrow, std::wstring& wide) {
    return toWide(CP_ACP, narrow, wide) ? std::error_code() : error::kNoUnicodeTranslation;
}

std::string narrowForDisplay(std::wstring_view wide) {
    std::string narrow;
    if (!toAnsi(wide, narrow, false)) narrow.assign(wide.size(), '?');
    return narrow;
}

NarrowTextScope::NarrowTextScope() = default;
NarrowTextScope::~NarrowTextScope() = default;

const char* legacyZipNameCharset() {
    static const std::string charset = "CP" + std::to_string(GetOEMCP());
    return charset.c_str();
}

}  // namespace platform
