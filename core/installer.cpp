#include "core/installer.h"

#include "platform/fs.h"

namespace core {

namespace {

void copyPass(const std::string& sourceFolder, const char* pattern, const std::string& destinationFolder,
              const StatusLineSink& addLine) {
    for (const auto& entry : platform::walk(sourceFolder, pattern, platform::Mask::Directories)) {
        if (entry.isFolder) continue;
        const bool copied = !platform::replaceFile(platform::join(sourceFolder, entry.name),
                                                   platform::join(destinationFolder, entry.name));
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
