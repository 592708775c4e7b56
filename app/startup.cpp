#include "startup.h"

#include "uMain.h"
#include "uPickDir.h"
#include "uStatus.h"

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
