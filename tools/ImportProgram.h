// GlarvSkinImport as built beside the test and benchmark programs:
// build/<preset>/app, beside build/<preset>/tests and build/<preset>/bench.
#pragma once

#include <filesystem>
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

inline std::string importProgram() {
    const std::filesystem::path programs = std::filesystem::path(platform::programPath()).parent_path();
    return programIn(programs.parent_path() / "app", "GlarvSkinImport");
}

}  // namespace fixtures
