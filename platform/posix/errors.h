// POSIX errors in the Windows numbering the rest of the tool speaks.
#pragma once

namespace platform::posix {

// The Windows error of the same meaning as `err` (an errno value); an errno
// without one becomes kUnmappedErrno + err, a code in the range Windows keeps
// for applications, so that it never takes another error's text.
int windowsCode(int err);

inline constexpr int kUnmappedErrno = 0x20000000;

}  // namespace platform::posix
