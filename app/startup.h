#pragma once

namespace startup {

// Creates the three windows in their order, all hidden, then shows the main
// window. The create handler of the main window loads the settings.
void createAndShowWindows();

// Destroys the windows in the reverse order of their creation.
void destroyWindows();

}  // namespace startup
