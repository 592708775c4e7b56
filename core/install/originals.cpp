// The keeper of the game's own files: judging each game file against the
// install record, the tool's Original folder, and the kept copies in it.
#include "core/install/originals.h"

#include <ctime>
#include <map>
#include <vector>

#include "core/shared/library.h"
#include "core/shared/numbered_name.h"
#include "platform/text.h"

namespace core {

const char kOriginalReadme[] =
    "The game's own files of this car\r\n"
    "=================================\r\n"
    "\r\n"
    "Glarv Skin Selector keeps here each file of the game's folder of this car\r\n"
    "(Cars\\<car>\\*.ini and Cars\\<car>\\textures\\*.dds) that an install was about\r\n"
    "to replace and that the tool had not written itself: the game's own files,\r\n"
    "or files put there by hand or by another tool. Nothing kept here is ever\r\n"
    "overwritten or removed by the tool.\r\n"
    "Each game folder (the game on another drive, a second copy of it) has a\r\n"
    "folder of its own: Original, Original (2) and so on. The last lines of this\r\n"
    "file name the game folder whose files are kept here.\r\n"
    "\r\n"
    "To give the car its original look back, choose this folder in the skin\r\n"
    "list and choose Action > Install Skin To Glarv Dir, as for any skin.\r\n"
    "\r\n"
    "When a file the tool wrote into the game has changed since (a game update,\r\n"
    "a file copied in by hand, another library's install), the changed file is\r\n"
    "kept here in place of the older kept copy, which moves to \"Also kept\\1\",\r\n"
    "then \"Also kept\\2\" and so on. A game file that differs from the one kept\r\n"
    "here, where nothing tells which of the two is the newer (the tool's record\r\n"
    "was lost), is kept there too. Installing this folder gives back the files\r\n"
    "kept here, never those in \"Also kept\": to get an older one back, copy it\r\n"
    "into the game's folder of this car (a .dds into its textures folder) by\r\n"
    "hand.\r\n"
    "\r\n"
    "When a game file can't be kept here (this folder is read-only, its drive is\r\n"
    "full), the install leaves that game file as it is, and says so.\r\n"
    "\r\n"
    "An install never deletes: a file that a skin added and the game never had\r\n"
    "stays in the game's folder after the original files are installed back.\r\n"
    "Remove it by hand, or let the game's store verify the game's files.\r\n"
    "\r\n"
    "This README.txt is never copied into the game. The file .glarv-original\r\n"
    "tells the tool that it made this folder: a folder named Original without it\r\n"
    "is never written into.\r\n";

std::string originalReadme(const std::string& gameCarFolder) {
    return std::string(kOriginalReadme) + "\r\nThe files kept here come from this game folder:\r\n" + gameCarFolder +
           "\r\n";
}

KeepFailure keepFailureOf(const std::error_code& code) {
    // Windows' invalid name (123); on POSIX an invalid argument (87) is what a
    // FAT or network volume answers for a name it won't take.
    constexpr int kInvalidName = 123, kInvalidParameter = 87;
    if (platform::isAccessDenied(code)) return KeepFailure::ReadOnly;
    if (platform::isDiskFull(code)) return KeepFailure::DiskFull;
    if (platform::isNameTooLong(code) || code == std::error_code(kInvalidName, platform::ioCategory()) ||
        code == std::error_code(kInvalidParameter, platform::ioCategory()))
        return KeepFailure::NameRefused;
    return KeepFailure::Other;
}

namespace {

using platform::join;

constexpr int kMaxOriginalFolders = 1000;

bool exists(const std::string& path) {
    platform::FileStamp stamp;
    return platform::succeeded(platform::fileStamp(path, stamp));
}

// The README is a courtesy to the user: a disk too full for it, or a folder
// that refuses it, doesn't stop the keeping, and nothing kept depends on it.
void writeReadme(const std::string& folder, const std::string& gameCarFolder) {
    const std::string text = originalReadme(gameCarFolder);
    (void)platform::writeFileAtomically(join(folder, kOriginalReadmeFile), text.data(), text.size());
}

// The game car folder a kept folder's marker names; empty for a marker of the
// former version; nothing when `folder` holds no marker.
std::optional<std::string> markerOwner(const std::string& folder) {
    constexpr std::uint64_t kMaxMarkerSize = 64 << 10;
    std::string text;
    if (platform::failed(platform::readWholeFile(join(folder, kOriginalMarkerFile), kMaxMarkerSize, text)))
        return std::nullopt;
    text = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

std::string markerText(const std::string& gameCarFolder) { return gameCarFolder + "\n"; }

// Where `file` is in `folder`, a kept folder or a skin's: its textures folder for a texture.
std::string keptPathIn(const std::string& folder, const GameFile& file) {
    return file.place == Place::Textures
               ? join(platform::matchLastNameIgnoringCase(join(folder, "textures")), file.name)
               : join(folder, file.name);
}

std::error_code makeFolderIfMissing(const std::string& path) {
    if (platform::isFolder(path)) return {};
    const auto err = platform::makeFolder(path);
    return err && !platform::isAlreadyExists(err) ? err : std::error_code();
}

// The numbered folders of the car's library folder that are real folders.
std::vector<std::string> numberedFoldersOf(const std::string& car, std::map<std::string, bool>& taken) {
    std::vector<platform::FolderItem> items;
    if (platform::failed(platform::listFolder(car, items))) return {};
    for (const auto& item : items) taken.emplace(item.name, item.kind == platform::FolderItem::Kind::Folder);
    std::vector<std::string> folders;
    for (int n = 1; n <= kMaxOriginalFolders; ++n) {
        const std::string name = numberedName(kOriginalFolder, n);
        const auto found = taken.find(name);
        if (found != taken.end() && found->second) folders.push_back(join(car, name));
    }
    return folders;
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
    if (platform::failed(platform::fileStamp(b, bStamp)) || !bStamp.isRegularFile || bStamp.size != aStamp.size)
        return false;
    std::uint32_t aCrc = 0, bCrc = 0;
    return crc32OfFile(a, aCrc) && crc32OfFile(b, bCrc) && aCrc == bCrc;
}

}  // namespace

std::optional<std::string> keptFolderOwner(const std::string& car, const std::string& skin) {
    std::vector<platform::FolderItem> items;
    const std::string folder = join(car, skin);
    if (platform::failed(platform::listFolder(folder, items))) return std::nullopt;  // none, or a link
    auto owner = markerOwner(folder);
    if (!owner || !owner->empty()) return owner;
    // The former version's: the record's first game folder, when it knows one.
    const auto record = readRecord(car);
    return record && !record->gameFolders.empty() ? record->gameFolders.front().gameCarFolder : std::string();
}

// --- one install's keeping

OriginalKeeper::OriginalKeeper(std::string car, std::string gameCarFolder, std::string skin)
    : car_(std::move(car)),
      gameCarFolder_(std::move(gameCarFolder)),
      skin_(std::move(skin)),
      record_(readRecord(car_).value_or(InstallRecord())),
      hadRecord_(!record_.gameFolders.empty()) {
    // Only this game folder's entries say anything about its files. Reached
    // by another spelling (a link to the game), it goes on by the record's.
    if (const GameFolderRecord* mine = record_.find(gameCarFolder_)) {
        gameCarFolder_ = mine->gameCarFolder;
        for (const auto& file : mine->files) files_[{file.place, file.name}] = file;
    }
    adoptFilesOfAnUnfinishedInstall();
}

// An install that ended (a crash, a kill) after it replaced game files and
// before it wrote its record left those files unknown: each game file that
// still holds that skin's file goes into the record as the tool's own, so
// that it is neither kept as an original nor refused.
void OriginalKeeper::adoptFilesOfAnUnfinishedInstall() {
    std::string text;
    if (platform::failed(platform::readWholeFile(join(car_, kUnfinishedInstallFile), 64 * 1024, text))) return;
    mark_ = Mark::LeftBefore;
    const auto newline = text.find('\n');
    if (newline == std::string::npos || !sameGameFolder(text.substr(newline + 1), gameCarFolder_)) return;
    const std::string skin = text.substr(0, newline);
    if (!platform::isPlainName(skin)) return;
    const std::string skinFolder = join(car_, skin);
    for (const Place place : {Place::Top, Place::Textures}) {
        const bool texture = place == Place::Textures;
        const std::string from =
            texture ? platform::matchLastNameIgnoringCase(join(skinFolder, "textures")) : skinFolder;
        const std::string to =
            texture ? platform::matchLastNameIgnoringCase(join(gameCarFolder_, "textures")) : gameCarFolder_;
        std::vector<platform::DirEntry> entries;
        // A skin folder that can't be read has no file to adopt.
        (void)platform::walk(from, texture ? "*.dds" : "*.ini", platform::Mask::Directories, entries);
        for (const auto& entry : entries) {
            if (entry.isFolder) continue;
            const std::string game = platform::matchLastNameIgnoringCase(join(to, entry.name));
            const GameFile key{place, std::string(platform::lastNameOf(game))};
            if (files_.count(key)) continue;
            WrittenFile file{place, key.name, {}, skin, {}};
            const std::string source = join(from, entry.name);
            if (platform::failed(platform::fileStamp(game, file.written)) || !file.written.isRegularFile ||
                platform::failed(platform::fileStamp(source, file.source)) || !sameContents(game, file.written, source))
                continue;
            files_[key] = file;
            changed(Changes::Entries);
        }
    }
}

// Before the install's first change: a crash from here on leaves the mark.
// Without it (a library that can't be written) a crash costs at most a
// skin file kept once as an original: nothing is lost.
void OriginalKeeper::markInstalling() {
    const std::string text = skin_ + '\n' + gameCarFolder_;
    // Tried once: where this one can't be written, an ended install's stays.
    mark_ = mark_ == Mark::LeftBefore ? Mark::There : Mark::None;
    if (platform::succeeded(platform::writeFileAtomically(join(car_, kUnfinishedInstallFile), text.data(), text.size(),
                                                          platform::Flush::Later)))
        mark_ = Mark::There;
}

OriginalKeeper::Verdict OriginalKeeper::judge(const GameFile& file, const platform::FileStamp& now,
                                              const std::string& destination) {
    const auto it = files_.find(file);
    if (it == files_.end()) return Verdict::Unknown;
    WrittenFile& written = it->second;
    if (now == written.written) return Verdict::Ours;
    if (now.size != written.written.size) return Verdict::NotOurs;
    // Same size, another time: the contents decide, against the skin file we
    // copied, while it is still as it was then.
    const std::string source = keptPathIn(join(car_, written.skin), file);
    platform::FileStamp sourceNow;
    if (platform::failed(platform::fileStamp(source, sourceNow)) || sourceNow != written.source)
        return Verdict::Unknown;
    std::uint32_t ours = 0, theirs = 0;
    if (!crc32OfFile(source, ours) || !crc32OfFile(destination, theirs)) return Verdict::Unknown;
    if (ours != theirs) return Verdict::NotOurs;
    written.written = now;
    changed(Changes::Entries);
    return Verdict::Ours;
}

bool OriginalKeeper::beforeReplacing(const GameFile& file, const std::string& destination) {
    if (mark_ == Mark::NotWrittenYet || mark_ == Mark::LeftBefore) markInstalling();
    platform::FileStamp now;
    if (const auto err = platform::fileStamp(destination, now)) {
        // Nothing there: nothing to keep. Anything else unreadable: no replacing.
        return err == platform::error::kNotFound || err == platform::error::kPathNotFound;
    }
    // A folder in the way is refused by the replacement itself.
    if (!now.isRegularFile) return true;
    switch (judge(file, now, destination)) {
    case Verdict::Ours: return true;
    case Verdict::NotOurs:
        files_.erase(file);
        changed(Changes::Entries);
        // A record left by an install that never finished names older files:
        // a game file that is one of the car's skin files is no original.
        if (sameAsALibraryFile(file, destination, now)) return true;
        // The tool's file, changed since (a game update): the newest original.
        return keep(file, destination, KeepAs::OverTheKeptCopy);
    case Verdict::Unknown: break;
    }
    if (firstKeptCopy(file).empty()) return keep(file, destination, KeepAs::New);
    // A kept copy is there already and nothing says which is newer: it stays,
    // and the game's file is kept beside it unless its bytes are in the
    // library already.
    if (sameAsAKeptCopy(file, destination, now) || sameAsALibraryFile(file, destination, now)) return true;
    return keep(file, destination, KeepAs::AlsoKept);
}

bool OriginalKeeper::sameAsALibraryFile(const GameFile& file, const std::string& destination,
                                        const platform::FileStamp& now) {
    for (const auto& skin : skinFolders(car_)) {
        const std::string skinFolder = join(car_, skin);
        // Kept folders are no skins here: each game folder's own keeps its files.
        if (exists(join(skinFolder, kOriginalMarkerFile))) continue;
        if (sameContents(destination, now, keptPathIn(skinFolder, file))) return true;
    }
    return false;
}

bool OriginalKeeper::sameAsAKeptCopy(const GameFile& file, const std::string& destination,
                                     const platform::FileStamp& now) {
    for (const auto& folder : keptFolders()) {
        if (sameContents(destination, now, keptPathIn(folder, file))) return true;
        std::vector<platform::FolderItem> items;
        const std::string alsoKept = join(folder, kAlsoKeptFolder);
        if (platform::failed(platform::listFolder(alsoKept, items))) continue;
        for (const auto& item : items) {
            if (item.kind != platform::FolderItem::Kind::Folder) continue;
            if (sameContents(destination, now, keptPathIn(join(alsoKept, item.name), file))) return true;
        }
    }
    return false;
}

std::string OriginalKeeper::firstKeptCopy(const GameFile& file, std::string* inFolder) {
    for (const auto& folder : keptFolders()) {
        const std::string kept = keptPathIn(folder, file);
        if (!exists(kept)) continue;
        if (inFolder) *inFolder = folder;
        return kept;
    }
    return {};
}

bool OriginalKeeper::keep(const GameFile& file, const std::string& destination, KeepAs as) {
    const auto err = keepIn(file, destination, as);
    if (!err) return true;
    if (unkept_.names.empty()) {
        unkept_.reason = keepFailureOf(err);
        unkept_.error = err;
    }
    unkept_.names.push_back(file.name);
    return false;
}

std::error_code OriginalKeeper::keepIn(const GameFile& file, const std::string& destination, KeepAs as) {
    platform::KeptBy by;
    lastKept_.reset();
    // A newer original takes the kept copy's place, which goes on, whole, to
    // the next generation in Also kept: nothing kept is ever written over.
    if (as == KeepAs::OverTheKeptCopy) {
        std::string keptFolder;
        if (const std::string kept = firstKeptCopy(file, &keptFolder); !kept.empty()) {
            platform::FileStamp now;
            if (platform::succeeded(platform::fileStamp(destination, now)) && sameContents(destination, now, kept))
                return {};
            // Already there when an install ended between the two steps.
            std::string older = inAlsoKept(keptFolder, file, kept);
            if (older.empty()) {
                if (const auto err = alsoKeptPath(keptFolder, file, older)) return err;
                if (const auto err = platform::keepFile(kept, older, by)) return err;
            }
            if (const auto err = platform::keepFile(destination, kept, by)) return err;
            lastKept_ = LastKept{file, kept, by, older};
            return {};
        }
    }
    std::string folder;
    if (const auto err = writableKeptFolder(folder)) return err;
    std::string kept;
    if (as == KeepAs::AlsoKept) {
        if (const auto err = alsoKeptPath(folder, file, kept)) return err;
    } else {
        if (file.place == Place::Textures) {
            if (const auto err = makeFolderIfMissing(platform::matchLastNameIgnoringCase(join(folder, "textures"))))
                return err;
        }
        kept = keptPathIn(folder, file);
        // Nothing kept is ever replaced.
        if (exists(kept)) return platform::error::kFileExists;
    }
    if (const auto err = platform::keepFile(destination, kept, by)) return err;
    lastKept_ = LastKept{file, kept, by, {}};
    return {};
}

// The generation of `folder`'s Also kept that holds what `path` holds, if any.
std::string OriginalKeeper::inAlsoKept(const std::string& folder, const GameFile& file, const std::string& path) {
    platform::FileStamp stamp;
    if (platform::failed(platform::fileStamp(path, stamp))) return {};
    std::vector<platform::FolderItem> items;
    const std::string alsoKept = join(folder, kAlsoKeptFolder);
    if (platform::failed(platform::listFolder(alsoKept, items))) return {};
    for (const auto& item : items) {
        if (item.kind != platform::FolderItem::Kind::Folder) continue;
        const std::string older = keptPathIn(join(alsoKept, item.name), file);
        if (sameContents(path, stamp, older)) return older;
    }
    return {};
}

// The first free generation of `folder`'s Also kept for `file`: "Also kept/1",
// "Also kept/2" …, with its textures folder made.
std::error_code OriginalKeeper::alsoKeptPath(const std::string& folder, const GameFile& file, std::string& path) {
    const std::string alsoKept = join(folder, kAlsoKeptFolder);
    if (const auto err = makeFolderIfMissing(alsoKept)) return err;
    std::string free;
    for (int n = 1; n <= kMaxOriginalFolders && free.empty(); ++n) {
        const std::string numbered = join(alsoKept, std::to_string(n));
        if (!exists(keptPathIn(numbered, file))) free = numbered;
    }
    if (free.empty()) return platform::error::kAlreadyExists;
    if (const auto err = makeFolderIfMissing(free)) return err;
    if (file.place == Place::Textures) {
        if (const auto err = makeFolderIfMissing(platform::matchLastNameIgnoringCase(join(free, "textures"))))
            return err;
    }
    path = keptPathIn(free, file);
    return {};
}

// A link shares its bytes with the game file it was made from: once that
// file stays (its replacement failed), an edit of it in place would change
// the kept copy too. The link gives way to a copy of its own; where no copy
// can be made, an older copy it took the place of comes back. The game file
// itself is untouched all along: no step here can lose it.
void OriginalKeeper::notReplaced(const GameFile& file, const std::string& destination) {
    if (!lastKept_ || lastKept_->file != file) return;
    const LastKept kept = *lastKept_;
    lastKept_.reset();
    if (kept.by != platform::KeptBy::Link || platform::failed(platform::removeFile(kept.kept))) return;
    if (platform::succeeded(platform::replaceFile(destination, kept.kept))) return;
    platform::KeptBy by;
    if (!kept.older.empty()) (void)platform::keepFile(kept.older, kept.kept, by);
}

// Only a real folder (never a link, which may lead anywhere) that holds the
// marker is the tool's, and the marker names the game folder it keeps.
// Whatever else stands at a numbered name, even a dangling link, holds that
// name: the search moves on to the next number and ends after a bounded
// count, so nothing there can stall an install.
const std::vector<std::string>& OriginalKeeper::keptFolders() {
    if (keptFolders_) return *keptFolders_;
    keptFolders_.emplace();
    std::map<std::string, bool> taken;
    std::string formerVersions;
    for (const auto& folder : numberedFoldersOf(car_, taken)) {
        const auto owner = markerOwner(folder);
        if (!owner) continue;  // the player's own
        if (!owner->empty() && sameGameFolder(*owner, gameCarFolder_)) keptFolders_->push_back(folder);
        else if (owner->empty() && formerVersions.empty()) formerVersions = folder;
    }
    // A former version's folder, whose marker names nobody, is the record's
    // first game folder's (a former record knew one only), or with no record
    // the first game folder's that looks for one. Its marker then names it.
    if (!formerVersions.empty() && (hadRecord_ || keptFolders_->empty()) && emptyMarkerIsMine()) {
        const std::string marker = markerText(gameCarFolder_);
        (void)platform::writeFileAtomically(join(formerVersions, kOriginalMarkerFile), marker.data(), marker.size());
        writeReadme(formerVersions, gameCarFolder_);
        keptFolders_->insert(keptFolders_->begin(), formerVersions);
    }
    // Put back when someone removed it.
    for (const auto& folder : *keptFolders_) {
        if (!exists(join(folder, kOriginalReadmeFile))) writeReadme(folder, gameCarFolder_);
    }
    return *keptFolders_;
}

bool OriginalKeeper::emptyMarkerIsMine() const {
    return !hadRecord_ || sameGameFolder(record_.gameFolders.front().gameCarFolder, gameCarFolder_);
}

// A folder of ours that can't be written (its rights changed, another user's)
// is passed over for the next, or a new one: what it holds is still found.
std::error_code OriginalKeeper::writableKeptFolder(std::string& folder) {
    if (!writable_) {
        writable_ = std::error_code();
        bool found = false;
        for (const auto& kept : keptFolders()) {
            std::string probe;
            if (platform::failed(platform::makeTemporaryFolder(kept, probe))) continue;
            (void)platform::removeEmptyFolder(probe);
            writableFolder_ = kept;
            found = true;
            break;
        }
        if (!found) *writable_ = makeKeptFolder(writableFolder_);
    }
    folder = writableFolder_;
    return *writable_;
}

std::error_code OriginalKeeper::makeKeptFolder(std::string& made) {
    std::map<std::string, bool> taken;
    (void)numberedFoldersOf(car_, taken);
    std::error_code failed = platform::error::kAlreadyExists;
    for (int n = 1; n <= kMaxOriginalFolders; ++n) {
        const std::string name = numberedName(kOriginalFolder, n);
        if (taken.count(name)) continue;
        const std::string path = join(car_, name);
        // Filled under a temporary name and renamed into place, as an import
        // places a skin: the folder never shows without its marker.
        std::string temporary;
        if (const auto err = platform::makeTemporaryFolder(car_, temporary)) return err;
        const std::string marker = join(temporary, kOriginalMarkerFile);
        const std::string textures = join(temporary, "textures");
        const std::string markerBytes = markerText(gameCarFolder_);
        failed = platform::writeFileAtomically(marker, markerBytes.data(), markerBytes.size());
        // A drive too full for the path: an empty marker says the same where
        // it is this game folder's by the rule for the former version's, and
        // a link keeps a file without a byte. It names the game folder once
        // there is room.
        if (platform::isDiskFull(failed) && emptyMarkerIsMine()) {
            platform::File empty;
            failed = empty.open(marker, platform::File::Mode::CreateNew);
            if (!failed) failed = empty.close();
        }
        if (!failed) failed = platform::makeFolder(textures);
        if (!failed) {
            writeReadme(temporary, gameCarFolder_);
            failed = platform::placeFolder(temporary, path);
            if (!failed) {
                made = path;
                keptFolders_->push_back(path);
                return {};
            }
        }
        removeUnplacedOriginalFolder(temporary, {join(temporary, kOriginalReadmeFile), marker}, textures);
        // Something took the name since the listing (another name in another
        // case on Windows, another program): the next number.
        if (!platform::isAlreadyExists(failed)) return failed;
    }
    return failed;
}

void OriginalKeeper::replaced(const GameFile& file, const std::string& skin, const platform::CopyStamps& stamps) {
    WrittenFile& written = files_[file];
    written.place = file.place;
    written.name = file.name;
    written.written = stamps.written;
    written.skin = skin;
    written.source = stamps.source;
    changed(Changes::GameFiles);
}

void OriginalKeeper::finish() {
    if (changes_ != Changes::None && !writeTheRecord()) return;
    // The record names every file written: the mark has done its work.
    if (mark_ == Mark::LeftBefore || mark_ == Mark::There)
        (void)platform::removeFile(join(car_, kUnfinishedInstallFile));
}

bool OriginalKeeper::writeTheRecord() {
    GameFolderRecord& mine = record_.findOrAdd(gameCarFolder_);
    if (changes_ == Changes::GameFiles) {
        mine.lastSkin = skin_;
        mine.lastInstalled = static_cast<std::int64_t>(std::time(nullptr));
    }
    mine.files.clear();
    for (auto& [key, file] : files_) mine.files.push_back(file);
    // A record that can't be written leaves the old one, or none, and the
    // mark: the next install adopts this one's files, or keeps a file once
    // too often, and loses none: nothing to undo or tell.
    return !writeRecord(car_, record_);
}

}  // namespace core
