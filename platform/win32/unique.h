// Owners of Win32 handles: closed on every path out, exceptions included. Each
// has one empty state, nullptr; the API's failure value never gets inside.
#pragma once

#include <windows.h>

#include <memory>

#include "platform/win32/unique_handle.h"

namespace platform::win32 {

inline UniqueHandle ownHandle(HANDLE h) { return UniqueHandle(h == INVALID_HANDLE_VALUE ? nullptr : h); }

struct FindCloser {
    void operator()(HANDLE h) const noexcept { ::FindClose(h); }
};
// A FindFirstFile search.
using UniqueFind = std::unique_ptr<void, FindCloser>;

inline UniqueFind ownFind(HANDLE h) { return UniqueFind(h == INVALID_HANDLE_VALUE ? nullptr : h); }

// Keeps the thread's error mode for the span of a scope: a drive without a
// medium must not bring up the system's "insert a disk" box.
class ScopedErrorMode {
public:
    explicit ScopedErrorMode(DWORD mode) : set_(::SetThreadErrorMode(mode, &old_) != 0) {}
    ~ScopedErrorMode() {
        if (set_) ::SetThreadErrorMode(old_, nullptr);
    }
    ScopedErrorMode(const ScopedErrorMode&) = delete;
    ScopedErrorMode& operator=(const ScopedErrorMode&) = delete;

private:
    DWORD old_ = 0;
    bool set_;
};

}  // namespace platform::win32
