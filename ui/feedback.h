// How the windows tell the user about problems, and the boundary that takes
// every failure escaping an event handler to the application error report.
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

#include <string>
#include <utility>

namespace feedback {

// How the user is told; tests install a recorder instead of modal boxes.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The simple message: the title as caption, no icon, one OK button.
    virtual void messageBox(const QString& text) = 0;
    // The application error report: the title as caption, the stop icon.
    virtual void errorReport(const QString& text) = 0;
};

// The dialogs in use; setDialogs(nullptr) goes back to the modal boxes.
Dialogs& dialogs();
void setDialogs(Dialogs* dialogs);

// The application's title, the dialogs' caption.
QString title();
void setTitle(const QString& title);

// The main window, the dialogs' parent (so that they have no task bar button
// of their own); none until it is created.
QWidget* mainWindow();
void setMainWindow(QWidget* window);

// The report's text: one "." added when the last character's code is above ".".
std::string withFullStop(std::string text);

void showMessage(const std::string& text);
// Reports a failure that escaped a handler, with the "." rule applied.
void reportFailure(const std::string& text);
// Reports it once the current event, a paint for instance, has ended.
void reportFailureLater(const std::string& text);
// Reports the exception being handled; never throws.
void reportCurrentException() noexcept;

// Runs an event handler; a failure that escapes it goes to the report and the
// program goes on with the next event.
template <typename Handler>
void guarded(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        reportCurrentException();
    }
}

// connect() with the handler inside the boundary. The handler gets the
// signal's arguments, as a lambda connected directly would.
template <typename Sender, typename Signal, typename Receiver, typename Handler>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, Receiver* receiver, Handler handler) {
    return QObject::connect(sender, signal, receiver, [handler = std::move(handler)](auto&&... args) {
        guarded([&] { handler(std::forward<decltype(args)>(args)...); });
    });
}

}  // namespace feedback
