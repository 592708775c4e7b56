// How the lines show names (shownName in core/import.h), and the characters
// no name of a skin may hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// Control characters (U+0000-U+001F, U+007F-U+009F): Windows refuses them in
// a file name, and a terminal obeys them when a line shows them.
bool isControl(std::uint32_t c);
bool hasControl(std::wstring_view name);
bool hasControl(std::string_view narrow);

// A wide name (an archive's), as shownName shows it in the narrow encoding.
std::string shownWide(std::wstring_view wide);

// A name's UTF-8 bytes, as shownName shows them, each byte of what is no
// character escaped (a RAR 5 name that isn't valid UTF-8).
std::string shownUtf8(std::string_view utf8);

}  // namespace core
