#include "app/startup.h"

#include "ui/uMain.h"

namespace startup {

std::unique_ptr<TfMain> createAndShowWindows() {
    auto fMain = std::make_unique<TfMain>();
    fMain->show();
    return fMain;
}

}  // namespace startup
