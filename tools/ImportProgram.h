// GlarvSkinImport as built beside the test and benchmark programs:
// build/<preset>/app, beside build/<preset>/tests and build/<preset>/bench.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/process.h"

namespace fixtures {

// The program file `name` in `folder`: "<name>.exe" on Windows.
inline std::string programIn(const std::filesystem::path& folder, const std::string& name) {
#ifdef _WIN32
    return (folder / (name + ".exe")).string();
#else
    return (folder / name).string();
#endif
}

// This program's own file.
inline std::string runningProgram() {
    std::string path;
    if (platform::failed(platform::programPath(path))) throw std::runtime_error("the running program is unknown");
    return path;
}

inline std::string importProgram() {
    const std::filesystem::path programs = std::filesystem::path(runningProgram()).parent_path();
    return programIn(programs.parent_path() / "app", "GlarvSkinImport");
}

}  // namespace fixtures
