// The application object: the title, the window icon, the event loop's last
// safety net.
#pragma once

#include <QApplication>
#include <QWindow>

#include <memory>
#include <string>
#include <string_view>

namespace app {

// The program file's name after its last path separator, cut at its first
// ".", every letter after the first character in lower case, in the
// platform's encoding (UTF-8, or the ANSI code page on Windows).
std::string titleFromProgramPath(std::string_view path);

class Application : public QApplication {
public:
    // Every argument after the program name is ignored, Qt's own options too.
    Application(int& argc, char** argv);
    ~Application() override;

    // The last safety net: a failure that escaped a handler without a boundary.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    // Windows: the window behind the program's task bar button, owner of all
    // the others; it goes before the application object does.
    std::unique_ptr<QWindow> applicationWindow_;
};

}  // namespace app
