// POSIX errors reach the user in Windows' numbering: those with a Windows
// twin by its number, the rest by a number no Windows error and no text of the
// I/O error table uses.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "core/failure.h"
#include "platform/fs.h"
#include "platform/posix/errors.h"

namespace {

using platform::posix::kUnmappedErrno;
using platform::posix::windowsCode;
namespace error = platform::error;

TEST(PosixErrors, MapToTheWindowsErrorOfTheSameMeaning) {
    const std::map<int, int> cases = {
        {ENOENT, error::kNotFound},      {ENOTDIR, error::kPathNotFound},  {EMFILE, error::kTooManyOpenFiles},
        {ENFILE, error::kTooManyOpenFiles}, {EACCES, error::kAccessDenied}, {EPERM, error::kAccessDenied},
        {EROFS, error::kAccessDenied},   {EISDIR, error::kAccessDenied},   {EBADF, error::kInvalidHandle},
        {ENOSPC, error::kDiskFull},      {EDQUOT, error::kDiskFull},       {EFBIG, error::kDiskFull},
        {EIO, 1117},                     {ENAMETOOLONG, 206},              {ELOOP, 1921},
        {EBUSY, 170},                    {ETXTBSY, 32},                    {EEXIST, 80},
        {ENOTEMPTY, 145},                {EXDEV, 17},                      {EINVAL, 87},
        {ENOMEM, 8},                     {EPIPE, 109},                     {ENETUNREACH, 1231},
    };
    for (const auto& [err, code] : cases) EXPECT_EQ(windowsCode(err), code) << std::strerror(err);
}

// Before, the raw errno was shown: EIO (5) read "File access denied",
// ENETUNREACH (101) "Disk full", EISCONN (106) "Invalid numeric input".
TEST(PosixErrors, NeverTakeAnotherErrorsText) {
    const std::map<int, std::set<int>> tableCodes = {
        {error::kNotFound, {ENOENT}},
        {error::kPathNotFound, {ENOTDIR}},
        {error::kTooManyOpenFiles, {EMFILE, ENFILE}},
        {error::kAccessDenied, {EACCES, EPERM, EROFS, EISDIR}},
        {core::kShortRead, {}},
        {error::kDiskFull, {ENOSPC, EDQUOT, EFBIG}},
        {core::kInvalidNumber, {}},
    };
    for (int err = 1; err < 256; ++err) {
        const int code = windowsCode(err);
        const auto owner = tableCodes.find(code);
        if (owner != tableCodes.end()) {
            EXPECT_TRUE(owner->second.count(err)) << std::strerror(err) << " reads \"" << core::ioErrorText(code) << '"';
        } else {
            EXPECT_EQ(core::ioErrorText(code), "I/O error " + std::to_string(code)) << std::strerror(err);
        }
    }
    EXPECT_EQ(windowsCode(EISCONN), kUnmappedErrno + EISCONN);
}

}  // namespace
