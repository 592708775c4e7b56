#include "app/startup.h"

#include "ui/uMain.h"
#include "ui/uPickDir.h"
#include "ui/uStatus.h"

namespace startup {

void createAndShowWindows() {
    // Each window's constructor sets its program-wide reference first thing.
    // The main window owns the other two, so that it alone has a task bar
    // button; they are still windows of their own, placed where designed.
    new TfMain();
    new TfPickDir(fMain);
    new TfStatus(fMain);
    fMain->show();
}

void destroyWindows() {
    delete fStatus;
    delete fPickDir;
    delete fMain;
    fStatus = nullptr;
    fPickDir = nullptr;
    fMain = nullptr;
}

}  // namespace startup
