// The baseline of the start-up figure: a bare Qt window of the main window's
// size, ending under the same rule as startup_probe.
#include <QApplication>
#include <QWidget>

#include "bench/FirstPaintQuit.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    bench::FirstPaintQuit quit([&window] { return &window; });
    window.move(97, 135);
    window.resize(769, 591);
    window.show();
    app.exec();
    return 0;
}
