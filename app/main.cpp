// Program entry. Command-line arguments are ignored.
#include "frame.h"
#include "startup.h"

int main(int argc, char** argv) {
    frame::Application app(argc, argv);
    startup::createAndShowWindows();
    app.exec();
    startup::destroyWindows();
    return 0;
}
