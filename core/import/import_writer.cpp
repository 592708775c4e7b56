// The writing half of the import: temporary folders, files, renames, the
// check for a skin already in the library, and the clean-up.
#include "core/import/import_writer.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/import/import_failure.h"
#include "core/shared/numbered_name.h"
#include "core/shared/shown_name.h"

namespace core {

std::error_code ImportFiles::makeTemporaryFolder(const std::string& parent, std::string& path) {
    return platform::makeTemporaryFolder(parent, path);
}
std::error_code ImportFiles::makeFolder(const std::string& path) { return platform::makeFolder(path); }
std::error_code ImportFiles::createFile(platform::File& file, const std::string& path) {
    return file.open(path, platform::File::Mode::CreateNew);
}
std::error_code ImportFiles::write(platform::File& file, const void* data, std::size_t size) {
    std::size_t done = 0;
    return file.write(data, size, done);
}
std::error_code ImportFiles::close(platform::File& file) { return file.close(); }
std::error_code ImportFiles::renameFolder(const std::string& from, const std::string& to) {
    return platform::placeFolder(from, to);
}
std::error_code ImportFiles::removeFile(const std::string& path) { return platform::removeFile(path); }
std::error_code ImportFiles::removeEmptyFolder(const std::string& path) { return platform::removeEmptyFolder(path); }

std::string writeReason(const std::error_code& err) {
    if (platform::isDiskFull(err)) return "disk full";
    if (platform::isAccessDenied(err)) return "access denied";
    if (platform::isNameTooLong(err)) return "name too long";
    // The car folder, or the skin's folder in it, was removed meanwhile.
    if (err == platform::error::kNotFound || err == platform::error::kPathNotFound) return "folder vanished";
    return "not written, " + err.message();
}

namespace {

using platform::join;

// The blocks in which two files are compared.
constexpr std::size_t kReadBlock = 1 << 16;

// A skin is placed as "<name> (9999)" at the most.
constexpr int kMaxSkinNumber = 9999;

// --- A skin already in the library ------------------------------------------

using FileSet = std::map<std::string, std::string>;  // "car.ini", "textures/body.dds" (folded) -> path

// The files of a skin folder as an import makes it: files at its top and in
// its textures folder; false when it holds anything else (another folder, a
// link, two names that differ only in case).
bool skinFilesOf(const std::string& folder, FileSet& files) {
    using Kind = platform::FolderItem::Kind;
    std::vector<platform::FolderItem> items, textures;
    if (platform::failed(platform::listFolder(folder, items))) return false;
    for (const auto& item : items) {
        const std::string folded = platform::foldedName(item.name);
        if (item.kind == Kind::File) {
            if (!files.emplace(folded, join(folder, item.name)).second) return false;
        } else if (item.kind == Kind::Folder && folded == "textures" && textures.empty()) {
            const std::string texturesFolder = join(folder, item.name);
            if (platform::failed(platform::listFolder(texturesFolder, textures))) return false;
            for (const auto& texture : textures) {
                if (texture.kind != Kind::File ||
                    !files.emplace("textures/" + platform::foldedName(texture.name), join(texturesFolder, texture.name))
                         .second)
                    return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

bool sameBytes(const std::string& a, const std::string& b) {
    platform::File fileA, fileB;
    if (platform::failed(fileA.open(a, platform::File::Mode::ReadOnly)) ||
        platform::failed(fileB.open(b, platform::File::Mode::ReadOnly)))
        return false;
    std::vector<char> bufferA(kReadBlock), bufferB(kReadBlock);
    for (;;) {
        std::size_t gotA = 0, gotB = 0;
        if (platform::failed(fileA.read(bufferA.data(), kReadBlock, gotA)) ||
            platform::failed(fileB.read(bufferB.data(), kReadBlock, gotB)))
            return false;
        if (gotA != gotB ||
            !std::equal(bufferA.begin(), bufferA.begin() + static_cast<std::ptrdiff_t>(gotA), bufferB.begin()))
            return false;
        if (gotA < kReadBlock) return true;
    }
}

// The car's entries that a skin named `name` would meet: "<name>" and
// "<name> (<n>)" as a skin is numbered, ignoring case.
struct NamesTaken {
    std::unordered_set<std::string> folded;  // every such entry's name, folded
    std::vector<std::string> folders;        // the folders among them
};

// The car folder's names by the skin name they would clash with, from one
// listing at the start of placing, brought up to date for each skin by
// looking up its own names: what another import placed since counts, and a
// pack of thousands of skins isn't listed again for each.
class CarFolderNames {
public:
    explicit CarFolderNames(std::string carFolder) : carFolder_(std::move(carFolder)) {
        std::vector<platform::DirEntry> entries;
        // A car folder that can't be read has no names to meet; its skins'
        // own names are still looked up as each is placed.
        (void)platform::walk(carFolder_, "*", platform::Mask::AnyFile, entries);
        for (auto& entry : entries) add(entry.name, entry.isFolder);
    }

    void add(const std::string& name, bool isFolder) {
        std::string folded = platform::foldedName(name);
        addTo(folded, folded, name, isFolder);
        if (const auto numbered = parseNumberedName(folded); numbered && numbered->number <= kMaxSkinNumber)
            addTo(numbered->base, folded, name, isFolder);
    }

    // The names of `name`'s family as they are now: the listing's, and every
    // numbered name found in the car folder up to the first that is free
    // (and not among those `tried` in vain, such as a dangling link).
    const NamesTaken& now(const std::string& name, const std::unordered_set<std::string>& tried) {
        for (int n = 1; n <= kMaxSkinNumber; ++n) {
            const std::string candidate = numberedName(name, n);
            const std::string folded = platform::foldedName(candidate);
            const bool inFamily = families_[platform::foldedName(name)].folded.count(folded) > 0;
            platform::FileStamp stamp;
            const std::string path = join(carFolder_, candidate);
            const bool there = platform::succeeded(platform::fileStamp(path, stamp));
            if (there && !inFamily) add(candidate, platform::isFolder(path));
            if (!there && !inFamily && !tried.count(folded)) break;
        }
        return families_[platform::foldedName(name)];
    }

private:
    void addTo(const std::string& family, const std::string& folded, const std::string& name, bool isFolder) {
        NamesTaken& taken = families_[family];
        if (!taken.folded.insert(folded).second) return;
        if (isFolder) taken.folders.push_back(name);
    }

    std::string carFolder_;
    std::unordered_map<std::string, NamesTaken> families_;
};

// A folder of the car, named as the skin would be placed, that holds the same
// files (names ignoring case) with the same bytes as the finished skin. Sizes
// are compared first; bytes only where every size matches, each file once,
// and for a bounded number of such folders.
std::optional<std::string> sameSkinIn(const std::string& carFolder, const std::string& temporary,
                                      const std::vector<std::string>& candidates) {
    constexpr int kMaxCompared = 8;
    FileSet made;
    if (!skinFilesOf(temporary, made)) return std::nullopt;
    std::map<std::string, std::uint64_t> sizes;
    for (const auto& [key, path] : made) {
        platform::FileStamp stamp;
        if (platform::failed(platform::fileStamp(path, stamp))) return std::nullopt;
        sizes[key] = stamp.size;
    }
    int compared = 0;
    for (const auto& candidate : candidates) {
        FileSet there;
        if (!skinFilesOf(join(carFolder, candidate), there) || there.size() != made.size()) continue;
        const bool sameSizes = std::all_of(there.begin(), there.end(), [&](const auto& file) {
            platform::FileStamp stamp;
            const auto size = sizes.find(file.first);
            return size != sizes.end() && platform::succeeded(platform::fileStamp(file.second, stamp)) &&
                   stamp.size == size->second;
        });
        if (!sameSizes) continue;
        if (++compared > kMaxCompared) break;
        const bool same = std::all_of(there.begin(), there.end(),
                                      [&](const auto& file) { return sameBytes(made.at(file.first), file.second); });
        if (same) return candidate;
    }
    return std::nullopt;
}

}  // namespace

SkinWriter::SkinWriter(const ImportPlan& plan, const std::string& carFolder, ImportFiles& files,
                       const LineSink& addLine)
    : plan_(plan), carFolder_(carFolder), files_(files), addLine_(addLine), skins_(plan.skins.size()) {}

SkinWriter::~SkinWriter() {
    for (auto& skin : skins_) {
        if (!skin.placed) discard(skin);
    }
}

// What can't be removed stays in the temporary folder, which the skin list
// passes over and the next import into the car removes once this process has
// ended: nothing of it is ever placed.
void SkinWriter::discard(Skin& skin) {
    if (skin.temporary.empty()) return;
    for (const auto& file : skin.written) (void)files_.removeFile(file);
    if (skin.texturesMade) (void)files_.removeEmptyFolder(join(skin.temporary, "textures"));
    (void)locks_.unlock(skin.temporary);
    (void)files_.removeEmptyFolder(skin.temporary);
    skin.temporary.clear();
    skin.written.clear();
    skin.sizes.clear();
}

std::string SkinWriter::destination(const PlannedEntry& planned) {
    Skin& skin = skins_[planned.skin];
    if (skin.temporary.empty()) {
        if (const auto err = files_.makeTemporaryFolder(carFolder_, skin.temporary)) {
            skin.temporary.clear();
            throw ImportFailure::ofArchive(writeReason(err));
        }
        // Unlocked (a file system that refuses), the folder's age still keeps
        // others off it while it fills.
        (void)locks_.lock(skin.temporary);
    }
    if (planned.place == Place::Top) return join(skin.temporary, planned.name);
    const std::string textures = join(skin.temporary, "textures");
    if (!skin.texturesMade) {
        if (const auto err = files_.makeFolder(textures)) throw ImportFailure::ofArchive(writeReason(err));
        skin.texturesMade = true;
    }
    return join(textures, planned.name);
}

EntryOutcome SkinWriter::writeFile(const PlannedEntry& planned, const DataReader& read) {
    const std::string path = destination(planned);
    Skin& skin = skins_[planned.skin];
    platform::File out;
    if (const auto err = files_.createFile(out, path)) {
        // A name longer than the file system takes is this entry's own fault.
        return platform::isNameTooLong(err) ? EntryOutcome::refused(writeReason(err))
                                            : EntryOutcome::endsArchive(writeReason(err));
    }
    skin.written.push_back(path);
    skin.sizes.push_back(0);
    unfinished_ = true;
    unfinishedSkin_ = planned.skin;
    const EntryOutcome outcome = read([&](const void* data, std::size_t size) {
        if (const auto err = files_.write(out, data, size)) return EntryOutcome::endsArchive(writeReason(err));
        skin.sizes.back() += size;
        return EntryOutcome::written();
    });
    if (!outcome.isWritten()) return outcome;
    if (const auto err = files_.close(out)) return EntryOutcome::endsArchive(writeReason(err));
    unfinished_ = false;
    return EntryOutcome::written();
}

void SkinWriter::removeUnfinished() {
    if (!unfinished_) return;
    unfinished_ = false;
    Skin& skin = skins_[unfinishedSkin_];
    // Never placed with part of a file in it: the archive fails instead.
    if (const auto err = files_.removeFile(skin.written.back())) throw ImportFailure::ofArchive(writeReason(err));
    skin.written.pop_back();
    skin.sizes.pop_back();
}

// Each file written is there with the size it was written with: nothing
// (another program, a clean-up that took the folder for a leftover) removed
// or cut one meanwhile.
bool SkinWriter::isAsWritten(const Skin& skin) const {
    for (std::size_t i = 0; i < skin.written.size(); ++i) {
        platform::FileStamp stamp;
        if (platform::failed(platform::fileStamp(skin.written[i], stamp)) || !stamp.isRegularFile ||
            stamp.size != skin.sizes[i])
            return false;
    }
    return true;
}

ImportResult SkinWriter::place(bool whole, const std::string& archiveName, const std::function<bool()>& stopRequested) {
    using Status = ImportResult::Status;
    ImportResult result;
    CarFolderNames names(carFolder_);
    for (std::size_t s = 0; s < skins_.size(); ++s) {
        Skin& skin = skins_[s];
        const std::string& name = plan_.skins[s].name;
        // Those already in place stay; the rest go with the writer.
        if (stopRequested()) return {Status::Cancelled, std::move(result.made), false, {}};
        if (skin.written.empty()) {
            discard(skin);
            continue;
        }
        // Renamed with its lock file gone; its fresh files keep it from
        // being taken for a leftover until then. A lock file that can't be
        // removed goes into place with the skin, hidden, a name no install
        // pattern takes.
        (void)locks_.unlock(skin.temporary);
        if (!isAsWritten(skin)) {
            addLine_(errorLine(shownName(archiveName),
                               shownName(name) + " not placed, a file of it was removed or changed meanwhile"));
            whole = false;
            continue;
        }
        // The car folder as it is at each try: another import may have
        // placed this same skin, or taken the name, since the last.
        std::unordered_set<std::string> tried;
        std::optional<std::string> same, placedName;
        std::error_code failed = platform::error::kFileExists;
        for (int attempt = 0; attempt < kMaxSkinNumber && !same && !placedName; ++attempt) {
            const NamesTaken& taken = names.now(name, tried);
            same = sameSkinIn(carFolder_, skin.temporary, taken.folders);
            if (same) break;
            std::string candidate;
            for (int n = 1; n <= kMaxSkinNumber && candidate.empty(); ++n) {
                std::string folded = platform::foldedName(numberedName(name, n));
                if (!taken.folded.count(folded) && !tried.count(folded)) candidate = numberedName(name, n);
            }
            if (candidate.empty()) break;
            failed = files_.renameFolder(skin.temporary, join(carFolder_, candidate));
            if (!failed) {
                placedName = candidate;
                names.add(candidate, true);
            } else if (platform::isAlreadyExists(failed)) {
                tried.insert(platform::foldedName(candidate));
            } else {
                break;
            }
        }
        if (same) {
            discard(skin);
            result.alreadyThere.push_back({plan_.car, *same});
            addLine_("Already in the library " + shownName(join(plan_.car, *same)));
            continue;
        }
        if (!placedName) {
            // A name too long is the skin's own; anything else is the car folder's.
            const std::string& named = platform::isNameTooLong(failed) ? name : archiveName;
            addLine_(errorLine(shownName(named), writeReason(failed)));
            whole = false;
            continue;
        }
        skin.placed = true;
        result.made.push_back({plan_.car, *placedName});
        addLine_("Imported " + shownName(join(plan_.car, *placedName)));
    }
    const bool any = !result.made.empty() || !result.alreadyThere.empty();
    result.status = any ? Status::Imported : Status::Failed;
    result.whole = whole && any;
    return result;
}

}  // namespace core
