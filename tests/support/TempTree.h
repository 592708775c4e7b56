// A temporary folder tree for one test, removed afterwards; optionally the
// working directory for the test's span, since the tool resolves its library
// paths against it.
#pragma once

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "tools/ScratchFolder.h"

namespace testsupport {

class TempTree : public fixtures::ScratchFolder {
public:
    TempTree() : ScratchFolder("test") {}
    // A tree in another folder (a small file system, say).
    explicit TempTree(const std::filesystem::path& parent) : ScratchFolder("test", parent) {}
    ~TempTree() {
        if (!previous_.empty()) std::filesystem::current_path(previous_);
    }

    const std::filesystem::path& root() const { return path(); }
    std::filesystem::path operator/(const std::string& relative) const { return path() / relative; }

    // Makes the tree the working directory until the tree goes.
    void enter() {
        if (previous_.empty()) previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path());
    }

    std::filesystem::path folder(const std::string& relative) const {
        std::filesystem::create_directories(path() / relative);
        return path() / relative;
    }

    std::filesystem::path file(const std::string& relative, const std::string& content = {}) const {
        const auto file = path() / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return file;
    }

private:
    std::filesystem::path previous_;
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names in a folder, for checking that nothing (a temporary file, say) was left.
inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace testsupport
