// The running program as the system knows it.
#pragma once

#include <string>

namespace platform {

// The full path of the program file this process runs, whatever name it was
// started by (a link, another argv[0]); empty when the system can't tell.
std::string programPath();

}  // namespace platform
