// Program entry. Command-line arguments are ignored.
#include "app/application.h"
#include "app/startup.h"
#include "ui/uMain.h"

int main(int argc, char** argv) {
    app::Application application(argc, argv);
    // The windows go before the application object does.
    const std::unique_ptr<TfMain> fMain = startup::createAndShowWindows();
    application.exec();
    return 0;
}
