// The owner of a Win32 handle, declared without <windows.h> so that the
// interface headers can hold one. Its one empty state is nullptr: ownHandle()
// (platform/win32/unique.h) turns the API's INVALID_HANDLE_VALUE into it.
#pragma once

#include <memory>

namespace platform::win32 {

struct HandleCloser {
    void operator()(void* handle) const noexcept;  // CloseHandle
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

}  // namespace platform::win32
