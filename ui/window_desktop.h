// Where the windows stand on the desktop and in the task bar. On Windows one
// application window of the program, out of sight, owns every window the
// program shows: the task bar has one button for the program, labelled with
// its title, and the program's windows can be in front of one another in any
// order. Elsewhere each window stands on its own.
#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace desktop {

// Makes and shows the application window where the platform has one (the
// Windows platform of Qt), with this caption and icon; null elsewhere. Once,
// at start-up, before any other window is made. The caller keeps it until
// every other window has gone: the system destroys the windows it owns with it.
std::unique_ptr<QWindow> makeApplicationWindow(const QString& title, const QIcon& icon);

// For each window as it is made, before it is first shown: where there is an
// application window, it owns `window`.
void own(QWidget* window);

// Leaves `window` out of the task bar where it would have a button of its own
// (X11); it stays a window of its own, free to go behind the others. Before
// each showing, since the window manager forgets it when the window is hidden.
void keepOutOfTaskBar(QWidget* window);

}  // namespace desktop
