#pragma once

#include <memory>

class TfMain;

namespace startup {

// Creates the main window, which loads the settings in its create handler and
// then creates the picker and the status window, all hidden; then shows it.
// The caller owns it for the rest of the program.
std::unique_ptr<TfMain> createAndShowWindows();

}  // namespace startup
