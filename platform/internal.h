// Pieces both backends share; not part of the interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace platform::internal {

// The one ASCII case folding of the tree, for narrow and wide characters.
template <typename Char>
inline Char foldAscii(Char c) {
    return (c >= Char('A') && c <= Char('Z')) ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

inline bool isDotOrDotDot(std::string_view name) { return name == "." || name == ".."; }

// `parent` and `name` with one separator between them, also when `parent` ends
// with one (a root the tree lists: "/", "C:\"). join() always adds one, as the
// paths shown to the user have it.
std::string childPath(std::string_view parent, std::string_view name);

// `count` letters and digits for a temporary file's name, mixed from a
// per-process counter and the process id, so that processes started in the
// same moment pick different names too.
std::string temporaryLetters(std::uint64_t counter, std::uint64_t process, std::size_t count);

// The next number of the one counter every temporary name of this process is
// made from (files, links, folders), starting at a random place.
std::uint64_t nextTemporaryCounter();

// A temporary folder's name: see makeTemporaryFolder.
std::string temporaryFolderName(std::uint64_t process, std::uint64_t counter);

// A hard link to the regular file `existing` under a temporary name beside
// `kept`, renamed over `kept` (keepFile's first try; each backend has its own).
[[nodiscard]] std::error_code linkOver(const std::string& existing, const std::string& kept);

// replaceFile's copy, on the disk before it is renamed over `kept` (keepFile's
// second way, across volumes: a kept copy must outlive a crash that the
// game's replaced file outlives).
[[nodiscard]] std::error_code copyOverToDisk(const std::string& existing, const std::string& kept);

}  // namespace platform::internal
