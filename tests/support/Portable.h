// What differs between the platforms the tests run on (Linux, and Windows or
// Wine), kept here so that the test files themselves need no #ifdef.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/fs.h"

namespace testsupport {

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

// Built with AddressSanitizer, which reserves terabytes of address space.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// The code of a path whose folder is missing: Windows tells it apart from a
// missing file (3), POSIX doesn't (ENOENT, 2).
inline constexpr platform::error::Code kMissingFolderCode =
    kWindows ? platform::error::kPathNotFound : platform::error::kNotFound;

// A name beginning with "." hides an entry on POSIX, and nothing on Windows:
// there every such entry under `folder` also gets the hidden attribute, so that
// one tree hides the same entries on both. Throws when it can't.
void hideDotNames(const std::filesystem::path& folder);

// A file or folder name as the platform layer sees it: bytes of the ANSI code
// page on Windows (std::filesystem would give UTF-8 there), UTF-8 elsewhere.
std::string narrowName(const std::filesystem::path& name);

// The narrow encoding's name: "UTF-8" on POSIX, "cp<n>" for Windows' ANSI code page.
std::string narrowEncoding();

// Empty when a case for `encoding` ("" for any) runs here; otherwise why it
// is skipped. A run that must have a given encoding (GLARV_TEST_NARROW_ENCODING,
// as the Windows stage's double-byte run sets it) fails when it hasn't.
std::string otherEncodingReason(const std::string& encoding);

// Empty when a read-only file can't be opened for writing, as on Windows and
// through the POSIX backend; otherwise why it can here (Wine run as root lets
// root write where the read-only attribute says no).
std::string readOnlyIgnoredReason();

// A named pipe at `path` (POSIX only; throws elsewhere).
void makeFifo(const std::filesystem::path& path);

// The longest path, in bytes, that the platform's own file functions take as
// the backend passes it: PATH_MAX less its terminator on POSIX; on Windows what
// the ANSI functions take (MAX_PATH less one; found by trying, as Wine takes one
// more). The longest name is 255 on both.
std::size_t longestPlainPath();
inline constexpr std::size_t kLongestName = 255;

// A plain copy, as a user's file manager or the game's own tools make it: true
// when it wrote `destination` (CopyFileA on Windows).
bool plainCopy(const std::string& source, const std::string& destination);

// A folder on another file system than the temporary folder, where tests may
// write (/dev/shm; under Wine its Z: path), for what a hard link can't reach;
// empty when there is none.
std::filesystem::path otherVolume();

// How many names the file has (hard links), as the platform counts them.
std::uint64_t linkCount(const std::filesystem::path& path);

// The id of a process that was started and has ended (a child that exits at
// once; on Windows "cmd /c exit"). Throws when none could be started.
std::uint64_t endedProcessId();

// Sets the time of last change of `path` and of everything under it (links
// themselves, never what they point to) to `age` before now, as a folder
// left that long ago has it. Throws when it can't.
void makeOld(const std::filesystem::path& path, std::chrono::seconds age);

}  // namespace testsupport

// Ends a test on Windows as skipped, with the reason printed. (The empty
// branch keeps a following `else` from binding to this `if`.)
#define SKIP_ON_WINDOWS(reason)     \
    if (!::testsupport::kWindows) { \
    } else GTEST_SKIP() << (reason)
