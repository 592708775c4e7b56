#include "app/application.h"

#include <QIcon>

#include <cctype>

#include "ui/feedback.h"
#include "ui/text.h"

namespace app {

std::string titleFromProgramPath(std::string_view path) {
    std::size_t start = path.find_last_of("\\/");
    start = start == std::string_view::npos ? 0 : start + 1;
    std::string name(path.substr(start));
    if (const auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    for (std::size_t i = 1; i < name.size(); ++i) {
        name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    }
    return name;
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The raw program path, not Qt's cleaned-up name, so the title rule sees
    // the file name as the system gives it.
    const QString title = text::fromNative(titleFromProgramPath(argc > 0 && argv[0] ? argv[0] : ""));
    feedback::setTitle(title);
    setApplicationName(title);
    setWindowIcon(QIcon(QStringLiteral(":/glarv.png")));
    // Only the main window ends the program, however many others stay open.
    setQuitOnLastWindowClosed(false);
}

Application::~Application() = default;

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        feedback::reportCurrentException();
        return false;
    }
}

}  // namespace app
