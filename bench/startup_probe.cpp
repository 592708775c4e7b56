// What the program's entry does, ending when the main window has been painted
// for the first time; bench/startup.sh times it from spawn to exit.
#include "bench/FirstPaintQuit.h"
#include "app/application.h"
#include "ui/feedback.h"
#include "app/startup.h"
#include "ui/uMain.h"

int main(int argc, char** argv) {
    app::Application app(argc, argv);
    // The window under construction is the dialogs' owner before make_unique returns.
    bench::FirstPaintQuit quit([] { return feedback::mainWindow(); });
    const auto fMain = startup::createAndShowWindows();
    app.exec();
    return 0;
}
