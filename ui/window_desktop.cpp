/*
 * Ties the program's windows to one native owner on Windows and keeps them off the task bar on
 * X11. makeApplicationWindow must run first, since own reads the pointer it leaves and does
 * nothing while that is null. keepOutOfTaskBar depends only on the platform name.
 */
#include "ui/window_desktop.h"

#include <QGuiApplication>
#include <QPointer>

#include "platform/native_window.h"

namespace desktop {

namespace {

// Does not own the window: the caller does, and QPointer turns null once it is destroyed.
QPointer<QWindow> theApplicationWindow;

platform::NativeWindow nativeOf(QWidget* window) { return static_cast<platform::NativeWindow>(window->winId()); }

// The connection the toolkit made its windows on, where it has one.
platform::NativeDisplay x11Connection() {
#if QT_CONFIG(xcb)
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) return x11->connection();
#endif
    return nullptr;
}

}  // namespace

std::unique_ptr<QWindow> makeApplicationWindow(const QString& title, const QIcon& icon) {
    // A second call while the first window lives also returns null.
    if (theApplicationWindow || QGuiApplication::platformName() != QLatin1String("windows")) return nullptr;
    auto window = std::make_unique<QWindow>();
    window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    window->setTitle(title);
    window->setIcon(icon);
    window->create();
    platform::setUpApplicationWindow(static_cast<platform::NativeWindow>(window->winId()));
    // Shown for its task bar button, without taking the activation.
    window->setProperty("_q_showWithoutActivating", true);
    window->show();
    theApplicationWindow = window.get();
    return window;
}

void own(QWidget* window) {
    if (!theApplicationWindow) return;
    // Called for its effect: it forces the native window into being, without which windowHandle
    // can be null.
    window->winId();
    window->windowHandle()->setTransientParent(theApplicationWindow);
    platform::ownByApplicationWindow(nativeOf(window));
}

void keepOutOfTaskBar(QWidget* window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    platform::skipTaskBar(x11Connection(), nativeOf(window));
}

}  // namespace desktop
