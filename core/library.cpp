/*
 * Reads the disk afresh on each call to list the car and skin folders, gives picture paths, and
 * clears temporary folders left in a car folder. Listing and clearing share one test of the folder
 * name: the skin list hides each folder that passes it, while clearing also requires that the
 * process found from the name has ended.
 */
#include "core/library.h"

#include <algorithm>
#include <cstdint>

#include "platform/fs.h"
#include "platform/process.h"

namespace core {

namespace {

std::vector<std::string> foldersOf(const std::string& folder, platform::Mask mask) {
    auto entries = platform::walk(folder, "*.*", mask);
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (auto& entry : entries) {
        if (entry.isFolder) names.push_back(std::move(entry.name));
    }
    return names;
}

}  // namespace

std::vector<std::string> carFolders() { return foldersOf(std::string(), platform::Mask::Directories); }

std::vector<std::string> skinFolders(const std::string& car) {
    auto names = foldersOf(car, platform::Mask::AnyFile);
    std::uint64_t process = 0;
    // `process` is filled but not consulted here, so a folder still being written by a running
    // process is hidden too.
    std::erase_if(names, [&](const std::string& name) { return platform::isTemporaryFolderName(name, process); });
    return names;
}

namespace {

// The files of `folder` (never a link), or nothing when it holds anything else.
bool onlyFiles(const std::vector<platform::FolderItem>& items) {
    // True for an empty list as well, so an empty textures folder doesn't block the removal.
    return std::all_of(items.begin(), items.end(),
                       [](const platform::FolderItem& item) { return item.kind == platform::FolderItem::Kind::File; });
}

// Checks everything before deleting anything: a.ini beside textures/b.dds is removed whole, but
// one link or other subfolder leaves all of it in place.
void removeLeftover(const std::string& folder) {
    using Kind = platform::FolderItem::Kind;
    std::vector<platform::FolderItem> items, textures;
    if (!platform::listFolder(folder, items)) return;
    const std::string texturesFolder = platform::join(folder, "textures");
    bool hasTextures = false;
    for (const auto& item : items) {
        if (item.kind == Kind::File) continue;
        if (item.kind != Kind::Folder || item.name != "textures") return;
        hasTextures = true;
    }
    if (hasTextures && (!platform::listFolder(texturesFolder, textures) || !onlyFiles(textures))) return;
    // unlink and rmdir never follow a link put in place meanwhile.
    for (const auto& item : textures) (void)platform::removeFile(platform::join(texturesFolder, item.name));
    // Its files go first, because only an empty folder can be removed; the outer folder follows
    // the same order.
    if (hasTextures) (void)platform::removeEmptyFolder(texturesFolder);
    for (const auto& item : items) {
        if (item.kind == Kind::File) (void)platform::removeFile(platform::join(folder, item.name));
    }
    (void)platform::removeEmptyFolder(folder);
}

}  // namespace

void removeLeftoverTemporaryFolders(const std::string& car) {
    std::vector<platform::FolderItem> items;
    // A car folder may be a link to another disk: "." is the folder it names.
    if (!platform::listFolder(platform::join(car, "."), items)) return;
    for (const auto& item : items) {
        std::uint64_t process = 0;
        // The name test must come first: it sets the `process` that the next test asks about.
        if (item.kind != platform::FolderItem::Kind::Folder || !platform::isTemporaryFolderName(item.name, process) ||
            platform::isProcessRunning(process)) {
            continue;
        }
        removeLeftover(platform::join(car, item.name));
    }
}

std::string skinPicturePath(const std::string& car, const std::string& skin) {
    return platform::matchLastNameIgnoringCase(platform::join(platform::join(car, skin), "screen.jpg"));
}

std::string fallbackPicturePath() { return platform::matchLastNameIgnoringCase("no_screen.jpg"); }

}  // namespace core
