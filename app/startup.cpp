#include "app/startup.h"

#include "ui/uMain.h"
#include "ui/uPickDir.h"
#include "ui/uStatus.h"

namespace startup {

void createAndShowWindows() {
    // Each window's constructor sets its program-wide reference first thing.
    new TfMain();
    new TfPickDir();
    new TfStatus();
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
