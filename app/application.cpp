#include "app/application.h"

#include <QIcon>

#include "platform/process.h"
#include "platform/text.h"
#include "ui/window_desktop.h"
#include "ui/feedback.h"
#include "ui/shown_text.h"

namespace app {

namespace {

// Qt acts on options among the arguments (-reverse, -style, -platform...).
// The tool takes no arguments at all, so Qt is given the program name only;
// its environment variables still apply. Qt keeps both for its lifetime.
int qtArgc = 1;
char emptyName[] = "";
char* qtArgv[] = {emptyName, nullptr};

int& programNameOnly(int argc, char** argv) {
    if (argc > 0 && argv && argv[0]) qtArgv[0] = argv[0];
    qtArgc = 1;
    return qtArgc;
}

}  // namespace

std::string titleFromProgramPath(std::string_view path) {
    // Either separator, as Windows takes either in a path.
    std::string name(platform::lastNameOf(path, "\\/"));
    // No second byte of a double-byte character is a full stop (0x2E).
    if (const auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    // In the platform's encoding the first letter may take more than one byte.
    const std::size_t first = platform::firstCharacterSize(name);
    return name.substr(0, first) + platform::toLowerNative(std::string_view(name).substr(first));
}

Application::Application(int& argc, char** argv) : QApplication(programNameOnly(argc, argv), qtArgv) {
    // List fills and previews free and take back the same sizes again and again.
    platform::keepFreedMemoryForReuse();
    // The program file as the system knows it, not the name it was started
    // by: a link or another argv[0] doesn't change the title.
    std::string program;
    if (platform::failed(platform::programPath(program))) program = qtArgv[0];
    const QString title = text::fromNative(titleFromProgramPath(program));
    feedback::setTitle(title);
    setApplicationName(title);
    setWindowIcon(QIcon(QStringLiteral(":/glarv.png")));
    applicationWindow_ = desktop::makeApplicationWindow(title, windowIcon());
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
