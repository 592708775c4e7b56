// Program entry. Command-line arguments are ignored.
#include "app/application.h"
#include "app/startup.h"

int main(int argc, char** argv) {
    app::Application application(argc, argv);
    startup::createAndShowWindows();
    application.exec();
    startup::destroyWindows();
    return 0;
}
