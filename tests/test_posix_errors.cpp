// POSIX errors reach the user in Windows' numbering: those with a Windows
// twin by its number, the rest by a number no Windows error and no text of the
// I/O error table uses.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "core/shared/failure.h"
#include "platform/posix/errors.h"

namespace {

using platform::posix::kUnmappedErrno;
using platform::posix::windowsCode;

// The Windows numbers as written, not as platform::error spells them, so that
// a wrong constant there is caught here.
TEST(PosixErrors, MapToTheWindowsErrorOfTheSameMeaning) {
    const std::map<int, int> cases = {
        {ENOENT, 2},          // ERROR_FILE_NOT_FOUND
        {ENOTDIR, 3},         // ERROR_PATH_NOT_FOUND
        {EMFILE, 4},          // ERROR_TOO_MANY_OPEN_FILES
        {ENFILE, 4},          // ERROR_TOO_MANY_OPEN_FILES
        {EACCES, 5},          // ERROR_ACCESS_DENIED
        {EPERM, 5},           // ERROR_ACCESS_DENIED
        {EROFS, 5},           // ERROR_ACCESS_DENIED
        {EISDIR, 5},          // ERROR_ACCESS_DENIED
        {EBADF, 6},           // ERROR_INVALID_HANDLE
        {ENOSPC, 101},        // the I/O error table's "Disk full", as a short write reads
        {EDQUOT, 101},        // the I/O error table's "Disk full"
        {EFBIG, 101},         // the I/O error table's "Disk full"
        {EIO, 1117},          // ERROR_IO_DEVICE
        {ENAMETOOLONG, 206},  // ERROR_FILENAME_EXCED_RANGE
        {ELOOP, 1921},        // ERROR_CANT_RESOLVE_FILENAME
        {EBUSY, 170},         // ERROR_BUSY
        {ETXTBSY, 32},        // ERROR_SHARING_VIOLATION
        {EEXIST, 80},         // ERROR_FILE_EXISTS
        {ENOTEMPTY, 145},     // ERROR_DIR_NOT_EMPTY
        {EXDEV, 17},          // ERROR_NOT_SAME_DEVICE
        {EINVAL, 87},         // ERROR_INVALID_PARAMETER
        {ENOMEM, 8},          // ERROR_NOT_ENOUGH_MEMORY
        {EPIPE, 109},         // ERROR_BROKEN_PIPE
        {ENETUNREACH, 1231},  // ERROR_NETWORK_UNREACHABLE
    };
    for (const auto& [err, code] : cases) EXPECT_EQ(windowsCode(err), code) << std::strerror(err);
}

// Before, the raw errno was shown: EIO (5) read "File access denied",
// ENETUNREACH (101) "Disk full", EISCONN (106) "Invalid numeric input".
TEST(PosixErrors, NeverTakeAnotherErrorsText) {
    // The codes that have a text of their own, and the errors that may read it.
    const std::map<int, std::set<int>> tableCodes = {
        {2, {ENOENT}},                        // File not found
        {3, {ENOTDIR}},                       // Invalid filename
        {4, {EMFILE, ENFILE}},                // Too many open files
        {5, {EACCES, EPERM, EROFS, EISDIR}},  // File access denied
        {100, {}},                            // Read beyond end of file
        {101, {ENOSPC, EDQUOT, EFBIG}},       // Disk full
        {106, {}},                            // Invalid numeric input
    };
    for (int err = 1; err < 256; ++err) {
        const int code = windowsCode(err);
        const auto owner = tableCodes.find(code);
        if (owner != tableCodes.end()) {
            EXPECT_TRUE(owner->second.count(err))
                << std::strerror(err) << " reads \"" << core::ioErrorText(code) << '"';
        } else {
            EXPECT_EQ(core::ioErrorText(code), "I/O error " + std::to_string(code)) << std::strerror(err);
        }
    }
    EXPECT_EQ(windowsCode(EISCONN), kUnmappedErrno + EISCONN);
}

}  // namespace
