#include "core/installer.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs.h"

namespace core {

namespace {

// The names a destination folder holds, looked up as Windows looks them up:
// without regard to case. On a case-sensitive file system a game under a
// compatibility layer reads "Body.DDS" for "body.dds", so a copy must replace
// that file, under its own name, rather than write a second one beside it.
class DestinationNames {
public:
    explicit DestinationNames(const std::string& folder) {
        for (auto& entry : platform::walk(folder, "*", platform::Mask::AnyFile)) add(entry.name);
    }

    // Every name of the folder that equals `name` ignoring case, the exact one
    // first; `name` itself when there is none.
    std::vector<std::string> spellingsOf(const std::string& name) const {
        std::vector<std::string> spellings;
        const auto [first, last] = byFoldedName_.equal_range(platform::foldedName(name));
        for (auto it = first; it != last; ++it) {
            if (it->second == name) spellings.insert(spellings.begin(), it->second);
            else spellings.push_back(it->second);
        }
        if (spellings.empty()) spellings.push_back(name);
        return spellings;
    }

    void add(const std::string& name) {
        std::string folded = platform::foldedName(name);
        const auto [first, last] = byFoldedName_.equal_range(folded);
        for (auto it = first; it != last; ++it) {
            if (it->second == name) return;
        }
        byFoldedName_.emplace(std::move(folded), name);
    }

private:
    std::multimap<std::string, std::string> byFoldedName_;
};

void copyPass(const std::string& sourceFolder, const char* pattern, const std::string& destinationFolder,
              const StatusLineSink& addLine) {
    DestinationNames destination(destinationFolder);
    for (const auto& entry : platform::walk(sourceFolder, pattern, platform::Mask::Directories)) {
        if (entry.isFolder) continue;
        const std::string source = platform::join(sourceFolder, entry.name);
        // Where several names differ only in case, each is replaced: none that
        // the game could read as this file keeps the old contents.
        bool copied = true;
        for (const auto& name : destination.spellingsOf(entry.name)) {
            if (platform::replaceFile(source, platform::join(destinationFolder, name))) copied = false;
            else destination.add(name);
        }
        addLine((copied ? "Copied " : "Error ") + entry.name);
    }
}

}  // namespace

void installSkin(const std::string& gameDir, const std::string& car, const std::string& skin,
                 const StatusLineSink& addLine) {
    using platform::join;
    using platform::matchLastNameIgnoringCase;
    const std::string skinFolder = join(car, skin);
    const std::string gameCarFolder =
        matchLastNameIgnoringCase(join(matchLastNameIgnoringCase(join(gameDir, "Cars")), car));

    copyPass(skinFolder, "*.ini", gameCarFolder, addLine);
    copyPass(matchLastNameIgnoringCase(join(skinFolder, "textures")), "*.dds",
             matchLastNameIgnoringCase(join(gameCarFolder, "textures")), addLine);
}

}  // namespace core
