// Text in the platform's narrow encoding: the ANSI code page on Windows,
// UTF-8 elsewhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// How many bytes the first character of `text` takes (0 for an empty text); a
// byte that begins no character of the encoding counts as one.
std::size_t firstCharacterSize(std::string_view text);

// `text` with every letter in lower case, by Unicode's case rules (on Windows
// the system's, for its code page). Bytes that are no character stay as they are.
std::string toLowerNative(std::string_view text);

}  // namespace platform
