// The program's windows on the system's desktop and in its task bar.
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

// Makes `window`, made but not yet shown, the application window: out of
// sight (no size, at the middle of the screen), with a task bar button.
// Activating it (its task bar button) activates the one of its windows that
// was active last, or its frontmost shown one; closing it closes the first
// window it was given (the main window). Windows only; elsewhere nothing.
void makeApplicationWindow(NativeWindow window);

// Makes the application window the owner of `window` (the toolkit keeps it
// so through the window's transient parent). The first window given is the
// main window: minimizing it minimizes the program, which hides every window
// of it until the task bar button restores them. Windows only; elsewhere
// nothing.
void joinApplication(NativeWindow window);

// Asks the window manager to leave `window`, made but not yet mapped, out of
// the task bar (_NET_WM_STATE_SKIP_TASKBAR), added to the states it already
// has. On X11, for a window of the X display named by DISPLAY; on Windows
// nothing (an owned window has no button of its own).
void keepOutOfTaskBar(NativeWindow window);

}  // namespace platform
