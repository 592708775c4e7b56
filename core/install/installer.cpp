#include "core/install/installer.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/install/originals.h"
#include "core/shared/error_cause.h"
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
        std::vector<platform::DirEntry> entries;
        // A folder that can't be read: each name is written as it is spelled.
        (void)platform::walk(folder, "*", platform::Mask::AnyFile, entries);
        for (auto& entry : entries) add(entry.name);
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

// The sharing or lock violation of opening `path`, when another program
// holds it; nothing otherwise.
std::error_code heldByAnotherProgram(const std::string& path) {
    platform::File probe;
    const auto err = probe.open(path, platform::File::Mode::OpenExisting);
    return isHeldByAnotherProgram(err) ? err : std::error_code();
}

// The error of a copy to `destination`, told apart where the platform's
// answer alone can't: a read-only file from other denied access, and a
// missing destination folder from a skin file gone meanwhile.
std::error_code explained(const std::error_code& err, const std::string& destination,
                          const std::string& destinationFolder) {
    if (platform::isAccessDenied(err)) {
        if (platform::isReadOnlyFile(destination)) return kReadOnlyFile;
        // Windows may refuse a rename over a file another program holds as
        // denied access: an open that shares everything but deletion tells.
        if (const auto held = heldByAnotherProgram(destination)) return held;
    }
    if (err == platform::error::kNotFound || err == platform::error::kPathNotFound)
        return platform::isFolder(destinationFolder) ? platform::error::kNotFound : platform::error::kPathNotFound;
    return err;
}

constexpr char kNotKeptCause[] =
    "The game's own file could not be kept in the library first, so it was not replaced. The message after the "
    "install says why.";

void copyPass(const std::string& sourceFolder, const char* pattern, const std::string& destinationFolder, Place place,
              const std::string& skin, OriginalKeeper& keeper, const ExplainedLineSink& addLine) {
    DestinationNames destination(destinationFolder);
    std::vector<platform::DirEntry> entries;
    // A skin folder that can't be read (a skin without textures) copies nothing.
    (void)platform::walk(sourceFolder, pattern, platform::Mask::Directories, entries);
    std::set<std::string> sourceNames;
    for (const auto& entry : entries) {
        if (!entry.isFolder) sourceNames.insert(entry.name);
    }
    for (const auto& entry : entries) {
        if (entry.isFolder) continue;
        const std::string source = platform::join(sourceFolder, entry.name);
        // Where several names differ only in case, each is replaced: none that
        // the game could read as this file keeps the old contents. Each is
        // kept first under its own name when it is the game's.
        // The first failure's cause goes beside the line.
        std::string cause;
        for (const auto& name : destination.spellingsOf(entry.name)) {
            // A spelling the skin has a file of its own for is that file's
            // (a kept folder of a game that had both).
            if (name != entry.name && sourceNames.count(name)) continue;
            const std::string path = platform::join(destinationFolder, name);
            const GameFile file{place, name};
            platform::CopyStamps stamps;
            if (!keeper.beforeReplacing(file, path)) {
                // Keeping reads the game's file: the running game may hold it.
                if (cause.empty()) {
                    const auto held = heldByAnotherProgram(path);
                    cause = held ? causeInPlayersWords(held) : kNotKeptCause;
                }
                continue;
            }
            if (const auto err = platform::replaceFile(source, path, &stamps)) {
                keeper.notReplaced(file, path);
                if (cause.empty()) cause = causeInPlayersWords(explained(err, path, destinationFolder));
                continue;
            }
            destination.add(name);
            keeper.replaced(file, skin, stamps);
        }
        if (cause.empty()) addLine("Copied " + entry.name, cause);
        else addLine(errorLine(entry.name), cause);
    }
}

}  // namespace

UnkeptFiles installSkin(const std::string& gameDir, const std::string& car, const std::string& skin,
                        const LineSink& addLine) {
    return installSkin(gameDir, car, skin, [&addLine](const std::string& line, const std::string&) { addLine(line); });
}

UnkeptFiles installSkin(const std::string& gameDir, const std::string& car, const std::string& skin,
                        const ExplainedLineSink& addLine) {
    using platform::join;
    using platform::matchLastNameIgnoringCase;
    const std::string skinFolder = join(car, skin);
    const std::string gameCarFolder = core::gameCarFolder(gameDir, car);

    // The record goes back whatever ends the install: it names every file written.
    OriginalKeeper keeper(car, gameCarFolder, skin);
    try {
        copyPass(skinFolder, "*.ini", gameCarFolder, Place::Top, skin, keeper, addLine);
        copyPass(matchLastNameIgnoringCase(join(skinFolder, "textures")), "*.dds",
                 matchLastNameIgnoringCase(join(gameCarFolder, "textures")), Place::Textures, skin, keeper, addLine);
    } catch (...) {
        keeper.finish();
        throw;
    }
    keeper.finish();
    return keeper.unkept();
}

std::string gameCarFolder(const std::string& gameDir, const std::string& car) {
    using platform::join;
    using platform::matchLastNameIgnoringCase;
    return matchLastNameIgnoringCase(join(matchLastNameIgnoringCase(join(gameDir, "Cars")), car));
}

std::optional<LastInstall> lastInstallOver(const std::string& gameDir, const std::string& car) {
    return lastInstall(car, gameCarFolder(gameDir, car));
}

}  // namespace core
