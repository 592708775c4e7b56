// The application window, as the program's frame on Windows keeps one: a
// window of no size in the middle of the screen, whose task bar button stands
// for the whole program. Its own messages (activation, minimizing, closing)
// are taken before the toolkit's through a subclass.
#include <windows.h>
#include <commctrl.h>

#include "platform/native_window.h"

namespace platform {

namespace {

constexpr UINT_PTR kSubclassId = 0x676C6172;  // "glar"

HWND applicationWindow = nullptr;
HWND mainWindow = nullptr;

bool minimized = false;  // by minimizeProgram, until the application window is restored

// Hides every window of the program (the system does it for a minimized
// owner only when the owner itself is minimized from its own system menu)
// and minimizes the application window, whose task bar button brings them back.
void minimizeProgram() {
    minimized = true;
    ::ShowOwnedPopups(applicationWindow, FALSE);
    ::ShowWindow(applicationWindow, SW_MINIMIZE);
}

HWND handleOf(NativeWindow window) { return reinterpret_cast<HWND>(window); }

bool canTakeActivation(HWND window) { return window && ::IsWindowVisible(window) && ::IsWindowEnabled(window); }

// What activating the application window activates: the window of the
// program that was active last, or else its frontmost shown window (the last
// active one may have been hidden since: a closed dialog, the status window).
HWND windowToActivate() {
    const HWND last = ::GetLastActivePopup(applicationWindow);
    if (last != applicationWindow && canTakeActivation(last)) return last;
    for (HWND window = ::GetTopWindow(nullptr); window; window = ::GetWindow(window, GW_HWNDNEXT)) {
        if (::GetWindow(window, GW_OWNER) == applicationWindow && canTakeActivation(window)) return window;
    }
    return nullptr;
}

LRESULT CALLBACK applicationWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    switch (message) {
    case WM_ACTIVATE:
        // Never the active window itself while it has a window to hand the
        // activation on to; the toolkit doesn't hear of it.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
            if (const HWND target = windowToActivate()) {
                if (::IsIconic(target)) ::ShowWindow(target, SW_RESTORE);
                ::SetActiveWindow(target);
                return 0;
            }
        }
        break;
    case WM_SIZE:
        // Restored (its task bar button, the window manager): the windows
        // that minimizing hid come back, and the last active one is active.
        if (wParam == SIZE_RESTORED && minimized) {
            minimized = false;
            ::ShowOwnedPopups(window, TRUE);
            if (::GetActiveWindow() == window) {
                if (const HWND target = windowToActivate()) ::SetActiveWindow(target);
            }
        }
        break;
    case WM_SYSCOMMAND:
        // The task bar button's Close: the main window's close, which ends the program.
        if ((wParam & 0xFFF0) == SC_CLOSE && mainWindow) {
            ::PostMessageW(mainWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        }
        // The task bar button of the active program minimizes it.
        if ((wParam & 0xFFF0) == SC_MINIMIZE) {
            minimizeProgram();
            return 0;
        }
        break;
    case WM_CLOSE:
        if (mainWindow) ::PostMessageW(mainWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(window, applicationWindowProc, kSubclassId);
        applicationWindow = nullptr;
        mainWindow = nullptr;
        break;
    default: break;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK ownedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    switch (message) {
    case WM_SYSCOMMAND:
        // Minimizing the main window minimizes the program: every window of
        // it is hidden until the task bar button restores them. Another
        // window minimizes on its own.
        if ((wParam & 0xFFF0) == SC_MINIMIZE && window == mainWindow && applicationWindow) {
            minimizeProgram();
            return 0;
        }
        break;
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(window, ownedWindowProc, kSubclassId);
        if (window == mainWindow) mainWindow = nullptr;
        break;
    default: break;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

void setUpApplicationWindow(NativeWindow window) {
    const HWND handle = handleOf(window);
    applicationWindow = handle;
    // Of no size: no frame that could resize it, and nothing that enforces a
    // smallest size; the caption and the system menu stay for the task bar.
    const LONG_PTR style = ::GetWindowLongPtrW(handle, GWL_STYLE);
    ::SetWindowLongPtrW(
        handle, GWL_STYLE,
        (style & ~(WS_THICKFRAME | WS_MAXIMIZEBOX)) | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    ::SetWindowPos(handle, nullptr, ::GetSystemMetrics(SM_CXSCREEN) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    ::SetWindowSubclass(handle, applicationWindowProc, kSubclassId, 0);
}

void ownByApplicationWindow(NativeWindow window) {
    const HWND handle = handleOf(window);
    if (!applicationWindow) return;
    // Owned from now on, not only from its first showing.
    ::SetWindowLongPtrW(handle, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(applicationWindow));
    if (!mainWindow) mainWindow = handle;
    ::SetWindowSubclass(handle, ownedWindowProc, kSubclassId, 0);
}

void skipTaskBar(NativeDisplay, NativeWindow) {}

}  // namespace platform
