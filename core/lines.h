// The lines an install or an import shows the user.
#pragma once

#include <functional>
#include <string>

namespace core {

// Receives each line as soon as what it tells of has happened. A failure it
// throws ends the work there.
using LineSink = std::function<void(const std::string& line)>;

}  // namespace core
