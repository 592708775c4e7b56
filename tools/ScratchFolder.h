// A fresh folder under the temporary folder (TMPDIR), or under a folder given,
// removed with everything in it when the object goes, read-only parts
// included: the scratch space of the tests, benchmarks and fuzz targets.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fixtures {

class ScratchFolder {
public:
    // `name` goes into the folder's name, so a stray one says what left it.
    explicit ScratchFolder(const std::string& name,
                           const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto path = parent / ("glarv-" + name + "-" + std::to_string(random()) + "-" + std::to_string(random()));
            std::error_code ec;
            if (std::filesystem::create_directories(path, ec)) {
                path_ = std::move(path);
                return;
            }
        }
        throw std::runtime_error("cannot make a scratch folder in " + parent.string());
    }
    ~ScratchFolder() {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace fixtures
