// How the lines show names, and the characters no name of a skin may hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// A name (of an entry, a folder, a file; a path) as every line shows it, in
// the narrow encoding: as it is, except
//  - a control character U+0000-U+001F or U+007F, and a byte that is no
//    character of the narrow encoding, become "\xHH" (the byte in two
//    lower-case hex digits);
//  - a C1 control U+0080-U+009F, a format character or a line or paragraph
//    separator (isFormatCharacter) and an unpaired surrogate become "\uHHHH"
//    (the character; one beyond U+FFFF as its two UTF-16 halves,
//    "\uHHHH\uHHHH");
//  - a "\" that would read as an escape with what follows it ("x" and two
//    hex digits, "u" and four, in either case) becomes "\x5c";
// so that reading "\xHH" and "\uHHHH" back, and any other "\" as itself,
// gives the name again, while a path's separators stay as they are. A
// character the narrow encoding lacks shows as "?" (Windows).
std::string shownName(std::string_view name);

// Control characters (U+0000-U+001F, U+007F-U+009F): Windows refuses them in
// a file name, and a terminal obeys them when a line shows them.
bool isControl(std::uint32_t c);

// Unicode's format characters (general category Cf: bidirectional marks,
// embeddings, overrides and isolates, zero-width characters, the soft hyphen,
// U+FEFF, tags...) and its line and paragraph separators (Zl, Zp): invisible
// on the screen, and some of them reorder or break the text around them, so
// that a name holding one can show as another ("bidi\u202eexe.txt" reads as
// "biditxt.exe"). Other spaces (Zs) are not among them: they show as space
// and reorder nothing.
bool isFormatCharacter(std::uint32_t c);

// Whether a name holds a control or a format character: the import makes no
// file or folder of such a name ("unsafe name"), so that no list shows one.
bool hasUnsafeCharacter(std::wstring_view name);

// A wide name (an archive's), as shownName shows it in the narrow encoding.
std::string shownWide(std::wstring_view wide);

// A name's UTF-8 bytes, as shownName shows them, each byte of what is no
// character escaped (a RAR 5 name that isn't valid UTF-8).
std::string shownUtf8(std::string_view utf8);

}  // namespace core
