// The application frame: the title, the two dialogs through which the user is
// told about problems, and the boundary that takes every failure escaping an
// event handler to the application error report.
#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace frame {

// The program file's name after its last path separator, cut at its first
// ".", every character after the first in lower case.
std::string titleFromProgramPath(std::string_view path);

// The report's text: one "." added when the last character's code is above ".".
std::string withFullStop(std::string text);

// How the user is told; tests install a recorder instead of modal boxes.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The simple message: the title as caption, no icon, one OK button.
    virtual void messageBox(const QString& text) = 0;
    // The application error report: the title as caption, the stop icon.
    virtual void errorReport(const QString& text) = 0;
};

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    ~Application() override;

    const QString& title() const { return title_; }

    // The dialogs in use; replaces them for the rest of the run when given.
    static Dialogs& dialogs();
    static void setDialogs(Dialogs* dialogs);

    // The last safety net: a failure that escaped a handler without a boundary.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    QString title_;
};

// The title, also before (or without) an Application, as the dialogs need it.
QString applicationTitle();

// The windows' designed font size: 11 pixels high, used by all their controls.
void applyDesignedFont(QWidget* window);

// The wait cursor for the span of a long handler; restore() ends it early,
// before a message is shown.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    void restore();

private:
    bool active_ = true;
};

void showMessage(const std::string& text);
// Reports a failure that escaped a handler, with the "." rule applied.
void reportFailure(const std::string& text);
// Reports it once the current event, a paint for instance, has ended.
void reportFailureLater(const std::string& text);
void reportCurrentException();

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

}  // namespace frame
