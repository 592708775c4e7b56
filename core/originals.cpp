// The keeper of the game's own files: judging each game file against the
// install record, the tool's Original folder, and the kept copies in it.
#include "core/originals.h"

#include <ctime>
#include <map>
#include <vector>

#include "core/library.h"
#include "core/numbered_name.h"
#include "platform/text.h"

namespace core {

const char kOriginalReadme[] =
    "The game's own files of this car\r\n"
    "=================================\r\n"
    "\r\n"
    "Glarv Skin Selector keeps here each file of the game's folder of this car\r\n"
    "(Cars\\<car>\\*.ini and Cars\\<car>\\textures\\*.dds) that an install was about\r\n"
    "to replace and that the tool had not written itself: the game's own files,\r\n"
    "or files put there by hand or by another tool. When a game update changes\r\n"
    "such a file after a skin was installed, the newer one is kept instead.\r\n"
    "\r\n"
    "To give the car its original look back, choose this folder (\"Original\") in\r\n"
    "the skin list and choose Action > Install Skin To Glarv Dir, as for any skin.\r\n"
    "\r\n"
    "An install never deletes: a file that a skin added and the game never had\r\n"
    "stays in the game's folder after the original files are installed back.\r\n"
    "Remove it by hand, or let the game's store verify the game's files.\r\n"
    "\r\n"
    "This README.txt is never copied into the game. The file .glarv-original\r\n"
    "tells the tool that it made this folder: a folder named Original without it\r\n"
    "is never written into.\r\n";

namespace {

using platform::join;

constexpr int kMaxOriginalFolders = 1000;

bool exists(const std::string& path) {
    platform::FileStamp stamp;
    return !platform::fileStamp(path, stamp);
}

// The README is a courtesy to the user: a disk too full for it, or a folder
// that refuses it, doesn't stop the keeping, and nothing kept depends on it.
void writeReadme(const std::string& path) {
    (void)platform::writeFileAtomically(path, kOriginalReadme, sizeof kOriginalReadme - 1);
}

// Takes back a temporary Original folder that didn't go into place. It holds
// no game file yet (files are kept only once it is in place), and what can't
// be removed stays under its temporary name, which the skin list passes over: no
// failure here loses anything.
void removeUnplacedOriginalFolder(const std::string& temporary, const std::vector<std::string>& files,
                                  const std::string& textures) {
    for (const auto& file : files) (void)platform::removeFile(file);
    (void)platform::removeEmptyFolder(textures);
    (void)platform::removeEmptyFolder(temporary);
}

// Whether two regular files hold the same bytes, told by size, then crc32.
bool sameContents(const std::string& a, const platform::FileStamp& aStamp, const std::string& b) {
    platform::FileStamp bStamp;
    if (platform::fileStamp(b, bStamp) || !bStamp.isRegularFile || bStamp.size != aStamp.size) return false;
    std::uint32_t aCrc = 0, bCrc = 0;
    return crc32OfFile(a, aCrc) && crc32OfFile(b, bCrc) && aCrc == bCrc;
}

}  // namespace

// --- one install's keeping

OriginalKeeper::OriginalKeeper(std::string car, std::string gameCarFolder, std::string skin)
    : car_(std::move(car)), gameCarFolder_(std::move(gameCarFolder)), skin_(std::move(skin)) {
    // A record of another game folder says nothing about this one.
    const auto record = readRecord(car_);
    if (record && record->gameCarFolder == gameCarFolder_) {
        lastSkin_ = record->lastSkin;
        lastInstalled_ = record->lastInstalled;
        for (const auto& file : record->files) files_[{file.texture, file.name}] = file;
    }
    adoptFilesOfAnUnfinishedInstall();
}

// An install that ended (a crash, a kill) after it replaced game files and
// before it wrote its record left those files unknown: each game file that
// still holds that skin's file goes into the record as the tool's own, so
// that it is neither kept as an original nor refused.
void OriginalKeeper::adoptFilesOfAnUnfinishedInstall() {
    std::string text;
    if (platform::readWholeFile(join(car_, kUnfinishedInstallFile), text, 64 * 1024) != platform::ReadResult::Ok)
        return;
    marked_ = true;
    const auto newline = text.find('\n');
    if (newline == std::string::npos || text.substr(newline + 1) != gameCarFolder_) return;
    const std::string skin = text.substr(0, newline);
    if (!platform::isPlainName(skin)) return;
    const std::string skinFolder = join(car_, skin);
    for (const bool texture : {false, true}) {
        const std::string from =
            texture ? platform::matchLastNameIgnoringCase(join(skinFolder, "textures")) : skinFolder;
        const std::string to = texture ? platform::matchLastNameIgnoringCase(join(gameCarFolder_, "textures"))
                                       : gameCarFolder_;
        for (const auto& entry : platform::walk(from, texture ? "*.dds" : "*.ini", platform::Mask::Directories)) {
            if (entry.isFolder) continue;
            const std::string game = platform::matchLastNameIgnoringCase(join(to, entry.name));
            const Key key{texture, std::string(platform::lastNameOf(game))};
            if (files_.count(key)) continue;
            WrittenFile file{texture, key.second, {}, skin, {}};
            const std::string source = join(from, entry.name);
            if (platform::fileStamp(game, file.written) || !file.written.isRegularFile ||
                platform::fileStamp(source, file.source) || !sameContents(game, file.written, source))
                continue;
            files_[key] = file;
            changed_ = true;
        }
    }
}

// Before the install's first change: a crash from here on leaves the mark.
// Without it (a library that can't be written) a crash costs at most a
// skin file kept once as an original: nothing is lost.
void OriginalKeeper::markInstalling() {
    const std::string text = skin_ + '\n' + gameCarFolder_;
    if (!platform::writeFileAtomically(join(car_, kUnfinishedInstallFile), text.data(), text.size(),
                                       platform::Flush::Later))
        marked_ = true;
}

OriginalKeeper::Verdict OriginalKeeper::judge(const Key& key, const platform::FileStamp& now,
                                              const std::string& destination) {
    const auto it = files_.find(key);
    if (it == files_.end()) return Verdict::Unknown;
    WrittenFile& written = it->second;
    if (now == written.written) return Verdict::Ours;
    if (now.size != written.written.size) return Verdict::NotOurs;
    // Same size, another time: the contents decide, against the skin file we
    // copied, while it is still as it was then.
    const std::string source =
        join(key.first ? platform::matchLastNameIgnoringCase(join(join(car_, written.skin), "textures"))
                       : join(car_, written.skin),
             key.second);
    platform::FileStamp sourceNow;
    if (platform::fileStamp(source, sourceNow) || sourceNow != written.source) return Verdict::Unknown;
    std::uint32_t ours = 0, theirs = 0;
    if (!crc32OfFile(source, ours) || !crc32OfFile(destination, theirs)) return Verdict::Unknown;
    if (ours != theirs) return Verdict::NotOurs;
    written.written = now;
    changed_ = true;
    return Verdict::Ours;
}

bool OriginalKeeper::beforeReplacing(bool texture, const std::string& name, const std::string& destination) {
    if (!markedThisInstall_) {
        markedThisInstall_ = true;
        markInstalling();
    }
    platform::FileStamp now;
    if (const auto err = platform::fileStamp(destination, now)) {
        // Nothing there: nothing to keep. Anything else unreadable: no replacing.
        return err == platform::error::kNotFound || err == platform::error::kPathNotFound;
    }
    // A folder in the way is refused by the replacement itself.
    if (!now.isRegularFile) return true;
    const Key key{texture, name};
    switch (judge(key, now, destination)) {
    case Verdict::Ours: return true;
    case Verdict::NotOurs:
        files_.erase(key);
        changed_ = true;
        // A record left by an install that never finished names older files:
        // a game file that is one of the car's skin files is no original.
        if (sameAsALibraryFile(key, destination, now)) return true;
        // The tool's file, changed since (a game update): the newest original.
        return keep(key, destination, true);
    case Verdict::Unknown: break;
    }
    const std::string folder = keptFolder(false);
    const std::string kept = folder.empty() ? std::string() : keptPath(folder, key, false);
    if (kept.empty() || !exists(kept)) return keep(key, destination, false);
    // A kept copy is there already and nothing says which is newer: it stays.
    // The game's file is replaced only where nothing is lost: it is the kept
    // copy or a file of one of the car's skins.
    return sameContents(destination, now, kept) || sameAsALibraryFile(key, destination, now);
}

bool OriginalKeeper::sameAsALibraryFile(const Key& key, const std::string& destination,
                                        const platform::FileStamp& now) {
    const std::string original = keptFolder(false);
    for (const auto& skin : skinFolders(car_)) {
        const std::string skinFolder = join(car_, skin);
        if (skinFolder == original) continue;
        const std::string folder =
            key.first ? platform::matchLastNameIgnoringCase(join(skinFolder, "textures")) : skinFolder;
        if (sameContents(destination, now, platform::matchLastNameIgnoringCase(join(folder, key.second)))) return true;
    }
    return false;
}

bool OriginalKeeper::keep(const Key& key, const std::string& destination, bool replacingKept) {
    const std::string folder = keptFolder(true);
    if (folder.empty()) return false;
    const std::string kept = keptPath(folder, key, true);
    if (kept.empty()) return false;
    // An earlier kept copy goes only for a newer original.
    if (!replacingKept && exists(kept)) return false;
    platform::KeptBy by;
    return !platform::keepFile(destination, kept, by);
}

std::string OriginalKeeper::keptPath(const std::string& folder, const Key& key, bool createTextures) {
    if (!key.first) return join(folder, key.second);
    const std::string textures = platform::matchLastNameIgnoringCase(join(folder, "textures"));
    if (createTextures && !platform::isFolder(textures)) {
        const auto err = platform::makeFolder(textures);
        if (err && !platform::isAlreadyExists(err)) return {};
    }
    return join(textures, key.second);
}

// Only a real folder (never a link, which may lead anywhere) that holds the
// marker is the tool's. Whatever else stands at a numbered name, even a
// dangling link, holds that name: the search moves on to the next number and
// ends after a bounded count, so nothing there can stall an install.
std::string OriginalKeeper::keptFolder(bool create) {
    if (!originalFolder_.empty()) return originalFolder_;
    if (looked_ && !create) return {};
    looked_ = true;
    std::vector<platform::FolderItem> items;
    if (!platform::listFolder(car_, items)) return {};
    std::map<std::string, platform::FolderItem::Kind> taken;
    for (const auto& item : items) taken.emplace(item.name, item.kind);

    for (int n = 1; n <= kMaxOriginalFolders; ++n) {
        const std::string name = numberedName(kOriginalFolder, n);
        const auto found = taken.find(name);
        if (found == taken.end() || found->second != platform::FolderItem::Kind::Folder) continue;
        const std::string path = join(car_, name);
        if (!exists(join(path, kOriginalMarkerFile))) continue;  // the player's own
        originalFolder_ = path;
        // Put back when someone removed it.
        if (!exists(join(path, kOriginalReadmeFile))) writeReadme(join(path, kOriginalReadmeFile));
        return originalFolder_;
    }
    if (!create) return {};

    for (int n = 1; n <= kMaxOriginalFolders; ++n) {
        const std::string name = numberedName(kOriginalFolder, n);
        if (taken.count(name)) continue;
        const std::string path = join(car_, name);
        // Filled under a temporary name and renamed into place, as an import
        // places a skin: the folder never shows without its marker.
        std::string temporary;
        if (platform::makeTemporaryFolder(car_, temporary)) return {};
        const std::string marker = join(temporary, kOriginalMarkerFile);
        const std::string textures = join(temporary, "textures");
        const std::string readme = join(temporary, kOriginalReadmeFile);
        platform::File markerFile;
        const bool made = !markerFile.open(marker, platform::File::Mode::CreateNew) && !markerFile.close() &&
                          !platform::makeFolder(textures);
        if (made) writeReadme(readme);
        std::error_code renamed;
        if (made) {
            renamed = platform::renameFolderNoReplace(temporary, path);
            if (!renamed) {
                originalFolder_ = path;
                return originalFolder_;
            }
        }
        removeUnplacedOriginalFolder(temporary, {readme, marker}, textures);
        // Something took the name since the listing (another name in another
        // case on Windows, another program): the next number.
        if (!made || !platform::isAlreadyExists(renamed)) return {};
    }
    return {};
}

void OriginalKeeper::replaced(bool texture, const std::string& name, const std::string& skin,
                              const platform::CopyStamps& stamps) {
    WrittenFile& file = files_[{texture, name}];
    file.texture = texture;
    file.name = name;
    file.written = stamps.written;
    file.skin = skin;
    file.source = stamps.source;
    changed_ = true;
    wroteAny_ = true;
}

void OriginalKeeper::finish() {
    if (changed_ && !writeTheRecord()) return;
    // The record names every file written: the mark has done its work.
    if (marked_) (void)platform::removeFile(join(car_, kUnfinishedInstallFile));
}

bool OriginalKeeper::writeTheRecord() {
    InstallRecord record;
    record.gameCarFolder = gameCarFolder_;
    record.lastSkin = lastSkin_;
    record.lastInstalled = lastInstalled_;
    if (wroteAny_) {
        record.lastSkin = skin_;
        record.lastInstalled = static_cast<std::int64_t>(std::time(nullptr));
    }
    for (auto& [key, file] : files_) record.files.push_back(file);
    // A record that can't be written leaves the old one, or none, and the
    // mark: the next install adopts this one's files, or keeps a file once
    // too often, and loses none: nothing to undo or tell.
    return !writeRecord(car_, record);
}

}  // namespace core
