// GlarvSkinImport as built beside the test and benchmark programs:
// build/<preset>/app, beside build/<preset>/tests and build/<preset>/bench.
#pragma once

#include <filesystem>
#include <string>

#include "platform/process.h"

namespace fixtures {

inline std::string importProgram() {
#ifdef _WIN32
    constexpr const char* kName = "GlarvSkinImport.exe";
#else
    constexpr const char* kName = "GlarvSkinImport";
#endif
    const std::filesystem::path programs = std::filesystem::path(platform::programPath()).parent_path();
    return (programs.parent_path() / "app" / kName).string();
}

}  // namespace fixtures
