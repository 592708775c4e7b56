// The program's windows as the system's window system holds them: their
// owner and their place in the task bar, set on a native window the toolkit
// has made.
//
// On Windows one application window of the program, a real top-level window
// with the title as caption and the program's icon, kept out of sight, owns
// every other window: the task bar shows its one button, and the program's
// windows can stand in front of one another in any order, as siblings. On
// X11 each window stands on its own, and a window may keep out of the task bar.
#pragma once

#include <cstdint>

namespace platform {

// A native window: an HWND on Windows, an X11 window id elsewhere.
using NativeWindow = std::uintptr_t;

// The toolkit's own connection to the X display (an xcb_connection_t*);
// unused on Windows.
using NativeDisplay = void*;

// Sets up `window`, made but not yet shown, as the application window: out of
// sight (no size, at the middle of the screen), with a task bar button.
// Activating it (its task bar button) activates the one of its windows that
// was active last, or its frontmost shown one; closing it closes the first
// window it was given (the main window). Windows only; elsewhere nothing.
void setUpApplicationWindow(NativeWindow window);

// Makes the application window the owner of `window` (the toolkit keeps it
// so through the window's transient parent). The first window given is the
// main window: minimizing it minimizes the program, which hides every window
// of it until the task bar button restores them. Windows only; elsewhere
// nothing.
void ownByApplicationWindow(NativeWindow window);

// Asks the window manager to leave `window`, made but not yet mapped, out of
// the task bar (_NET_WM_STATE_SKIP_TASKBAR), added to the states it already
// has. On X11, through `display`, the connection the window was made on (the
// property is then there before the toolkit maps the window on it); on
// Windows nothing (an owned window has no button of its own).
void skipTaskBar(NativeDisplay display, NativeWindow window);

}  // namespace platform
