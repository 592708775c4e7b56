// The folders of a folder in the file system's own order, as the program's
// car and skin lists must show them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Portable.h"

namespace testsupport {

// Folder names in the platform's narrow encoding, with `keep` deciding.
template <typename Keep>
std::vector<std::string> foldersInReaddirOrder(const std::filesystem::path& folder, Keep keep) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = narrowName(entry.path().filename());
        if (entry.is_directory() && keep(name)) names.push_back(name);
    }
    return names;
}

}  // namespace testsupport
