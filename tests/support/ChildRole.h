// A Windows test program started again by its own tests to play a part
// ("<program> --<part> <argument>"), as fork would on POSIX.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <optional>
#include <string>

namespace testsupport {

// What follows `option` on this process's command line; none when the
// program wasn't started for that part.
inline std::optional<std::wstring> childArgument(const std::wstring& option) {
    const std::wstring line = ::GetCommandLineW();
    const std::wstring marked = L" " + option + L" ";
    const auto at = line.find(marked);
    if (at == std::wstring::npos) return std::nullopt;
    return line.substr(at + marked.size());
}

}  // namespace testsupport
#endif
