// Finds the files a test did not expect in a folder tree: temporary files left
// behind, whatever the platform names them.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace testsupport {

// Every file and folder under `folder` (folders with a "/" after them), as
// paths relative to it: an empty folder left behind shows too.
inline std::set<std::string> treeUnder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::set<std::string> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string relative = it->path().lexically_relative(folder).generic_string();
        entries.insert(it->is_directory() ? relative + "/" : relative);
    }
    return entries;
}

// Every file under `folder`, as paths relative to it with "/" separators.
inline std::set<std::string> filesUnder(const std::filesystem::path& folder) {
    std::set<std::string> files;
    for (const auto& entry : treeUnder(folder)) {
        if (!entry.ends_with('/')) files.insert(entry);
    }
    return files;
}

// The files under `folder` that `expected` doesn't name; they are removed, so
// that one fault doesn't count again at the next check.
inline std::vector<std::string> strayFiles(const std::filesystem::path& folder, const std::set<std::string>& expected) {
    std::vector<std::string> stray;
    for (const auto& relative : filesUnder(folder)) {
        if (!expected.count(relative)) stray.push_back(relative);
    }
    std::error_code ec;
    for (const auto& relative : stray) std::filesystem::remove(folder / relative, ec);
    return stray;
}

}  // namespace testsupport
