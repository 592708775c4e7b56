// The lines an install or an import shows the user.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace core {

// Receives each line as soon as what it tells of has happened. A failure it
// throws ends the work there.
using LineSink = std::function<void(const std::string& line)>;

// "Error <name>" and "Error <name> (<reason>)": `name` as the line shows it
// already (the import's lines pass it through shownName first).
inline std::string errorLine(std::string_view name) { return "Error " + std::string(name); }
inline std::string errorLine(std::string_view name, std::string_view reason) {
    return errorLine(name) + " (" + std::string(reason) + ")";
}

}  // namespace core
