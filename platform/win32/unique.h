// Owners of Win32 handles: closed on every path out, exceptions included.
#pragma once

#include <windows.h>

#include <memory>

namespace platform::win32 {

struct HandleCloser {
    using pointer = HANDLE;
    void operator()(HANDLE h) const {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct FindCloser {
    using pointer = HANDLE;
    void operator()(HANDLE h) const {
        if (h != INVALID_HANDLE_VALUE) ::FindClose(h);
    }
};
// A FindFirstFile search.
using UniqueFind = std::unique_ptr<void, FindCloser>;

}  // namespace platform::win32
