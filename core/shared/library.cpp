#include "core/shared/library.h"

#include <algorithm>
#include <cstdint>

#include "platform/fs.h"
#include "platform/process.h"

namespace core {

namespace {

std::vector<std::string> foldersOf(const std::string& folder, platform::Mask mask) {
    std::vector<platform::DirEntry> entries;
    // A folder that can't be read lists nothing.
    (void)platform::walk(folder, "*.*", mask, entries);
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
    std::erase_if(names, [&](const std::string& name) { return platform::isTemporaryFolderName(name, process); });
    return names;
}

namespace {

// The files of `folder` (never a link), or nothing when it holds anything else.
bool onlyFiles(const std::vector<platform::FolderItem>& items) {
    return std::all_of(items.begin(), items.end(),
                       [](const platform::FolderItem& item) { return item.kind == platform::FolderItem::Kind::File; });
}

// How long after its last change a temporary folder whose lock no one holds
// is still taken for one being filled: where locks don't reach (a share
// mounted without them, two machines whose locks the server doesn't pass on)
// the age alone protects it. A live import changes its folder far more often
// (each file it writes, each block of it); what is left over is hidden and
// costs only room until then; and an hour covers clocks of two machines that
// disagree by minutes.
constexpr std::int64_t kLeftoverAfterSeconds = 60 * 60;

// Whether anything of `paths` changed within kLeftoverAfterSeconds (or in the
// future, by another machine's clock), or can't say when.
bool changedLately(const std::vector<std::string>& paths) {
    const std::int64_t now = platform::stampTimeNow();
    constexpr std::int64_t bound = kLeftoverAfterSeconds * platform::kStampTicksPerSecond;
    return std::any_of(paths.begin(), paths.end(), [&](const std::string& path) {
        platform::FileStamp stamp;
        return platform::failed(platform::fileStamp(path, stamp)) || now - stamp.modified < bound;
    });
}

void removeLeftover(const std::string& folder) {
    using Kind = platform::FolderItem::Kind;
    std::vector<platform::FolderItem> items, textures;
    if (platform::failed(platform::listFolder(folder, items))) return;
    const std::string texturesFolder = platform::join(folder, "textures");
    bool hasTextures = false;
    for (const auto& item : items) {
        if (item.kind == Kind::File) continue;
        if (item.kind != Kind::Folder || item.name != "textures") return;
        hasTextures = true;
    }
    if (hasTextures && (platform::failed(platform::listFolder(texturesFolder, textures)) || !onlyFiles(textures)))
        return;

    // Still being filled, here or elsewhere: it changed lately, or its lock
    // is held (kept until it is gone).
    std::vector<std::string> paths{folder};
    if (hasTextures) paths.push_back(texturesFolder);
    for (const auto& item : items) paths.push_back(platform::join(folder, item.name));
    for (const auto& item : textures) paths.push_back(platform::join(texturesFolder, item.name));
    if (changedLately(paths)) return;
    platform::TemporaryFolderLocks lock;
    if (platform::failed(lock.take(folder))) return;

    // unlink and rmdir never follow a link put in place meanwhile.
    for (const auto& item : textures) (void)platform::removeFile(platform::join(texturesFolder, item.name));
    if (hasTextures) (void)platform::removeEmptyFolder(texturesFolder);
    for (const auto& item : items) {
        if (item.kind == Kind::File && item.name != platform::kTemporaryFolderLockName)
            (void)platform::removeFile(platform::join(folder, item.name));
    }
    // A lock file that stays keeps the folder from being removed: the next
    // look finds it left over again.
    (void)lock.unlock(folder);
    (void)platform::removeEmptyFolder(folder);
}

}  // namespace

void removeLeftoverTemporaryFolders(const std::string& car) {
    std::vector<platform::FolderItem> items;
    // A car folder may be a link to another disk: "." is the folder it names.
    if (platform::failed(platform::listFolder(platform::join(car, "."), items))) return;
    for (const auto& item : items) {
        std::uint64_t process = 0;
        // A process of that id running here may be its import: kept. One
        // that isn't may still run on another machine or in another process
        // namespace: removeLeftover asks its lock and its age.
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
