// Text in the platform's narrow encoding: the ANSI code page on Windows,
// UTF-8 elsewhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/error.h"

namespace platform {

// How many bytes the first character of `text` takes (0 for an empty text); a
// byte that begins no character of the encoding counts as one.
std::size_t firstCharacterSize(std::string_view text);

// The last name of `path`: what follows its last separator, "/" or (on
// Windows) "\" unless `separators` names others; found character by
// character, since in a double-byte code page a character's second byte may
// be 0x5C, which separates nothing.
std::string_view lastNameOf(std::string_view path, std::string_view separators = {});

// `text` with every letter in lower case, by Unicode's case rules (on Windows
// the system's, for its code page). Bytes that are no character stay as they are.
std::string toLowerNative(std::string_view text);

// `wide` (UTF-32 on POSIX, UTF-16 on Windows) in the narrow encoding, exactly:
// kNoUnicodeTranslation when one of its characters has no form there (on
// Windows nothing is replaced by a look-alike or a default character), or
// isn't a character.
[[nodiscard]] std::error_code narrowFromWide(std::wstring_view wide, std::string& narrow);

// UTF-8 `utf8` as wide text; kNoUnicodeTranslation when it isn't valid UTF-8.
// For names that a reader holds in UTF-8 but can't give as wide text itself
// (libarchive on Windows, for a name outside the ANSI code page).
[[nodiscard]] std::error_code wideFromUtf8(std::string_view utf8, std::wstring& wide);

// Narrow text as wide text, exactly; kNoUnicodeTranslation when it holds a
// byte sequence that is no character of the encoding.
[[nodiscard]] std::error_code wideFromNarrow(std::string_view narrow, std::wstring& wide);

// `wide` in the narrow encoding for showing it: what has no form there becomes "?".
std::string narrowForDisplay(std::wstring_view wide);

// While it lives, the C library's multibyte functions of this thread (and so
// libarchive's name conversions) speak the narrow encoding: UTF-8 on POSIX,
// whatever the process's own locale is; on Windows it changes nothing, as the
// system converts by code page.
class NarrowTextScope {
public:
    NarrowTextScope();
    ~NarrowTextScope();
    NarrowTextScope(const NarrowTextScope&) = delete;
    NarrowTextScope& operator=(const NarrowTextScope&) = delete;

private:
    void* previous_ = nullptr;
    void* own_ = nullptr;
};

// The code page in which a zip's names without the UTF-8 flag are read, as
// libarchive's "hdrcharset" option names it: CP437, the one the zip format
// defines, on POSIX; on Windows the system's OEM code page, as Explorer and
// the zip tools there read them (libarchive's own default there is the ANSI
// code page).
const char* legacyZipNameCharset();

}  // namespace platform
