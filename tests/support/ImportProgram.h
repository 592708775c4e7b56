// GlarvSkinImport as built beside the test programs: build/<preset>/app.
#pragma once

#include <filesystem>
#include <string>

#include "platform/process.h"
#include "tests/support/Portable.h"

namespace testsupport {

inline std::string importProgram() {
    const std::filesystem::path tests = std::filesystem::path(platform::programPath()).parent_path();
    return (tests.parent_path() / "app" / (kWindows ? "GlarvSkinImport.exe" : "GlarvSkinImport")).string();
}

}  // namespace testsupport
