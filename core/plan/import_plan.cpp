// The layout rules: pure functions of the entries' list, the archive's name,
// the car given and the library's car folders.
#include "core/plan/import_plan.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "core/shared/shown_name.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace core {

namespace {

using platform::foldedName;

bool isAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

std::wstring keyOf(const std::vector<std::wstring>& parts, std::size_t count) {
    std::wstring key;
    for (std::size_t i = 0; i < count; ++i) {
        key += foldedName(parts[i]);
        key += L'/';
    }
    return key;
}

std::string withoutExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

// The last component's kind: a name the skin would take, and where.
Place wantedPlace(const std::vector<std::wstring>& parts) {
    if (parts.empty()) return Place::None;
    const std::wstring last = foldedName(parts.back());
    if (last.ends_with(L".ini") || last == L"screen.jpg") return Place::Top;
    if (parts.size() >= 2 && foldedName(parts[parts.size() - 2]) == L"textures" && last.ends_with(L".dds"))
        return Place::Textures;
    return Place::None;
}

// How deep the skin folder a wanted entry lies in is.
std::size_t skinDepth(const std::vector<std::wstring>& parts, Place place) {
    return parts.size() - (place == Place::Textures ? 2 : 1);
}

// Which folders hold skins: the topmost only, in the order they first appear.
std::vector<PlannedSkin> findSkins(const std::vector<ArchiveEntry>& entries) {
    struct Found {
        std::vector<std::wstring> folder;
        std::size_t firstEntry = 0;
    };
    std::map<std::wstring, Found> byKey;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ArchiveEntry& entry = entries[i];
        if (entry.name != ArchiveEntry::Name::Text || entry.kind == ArchiveEntry::Kind::Folder) continue;
        const Place place = wantedPlace(entry.parts);
        if (place == Place::None) continue;
        const std::size_t depth = skinDepth(entry.parts, place);
        const std::wstring key = keyOf(entry.parts, depth);
        if (!byKey.count(key)) {
            byKey.emplace(key, Found{{entry.parts.begin(), entry.parts.begin() + static_cast<long>(depth)}, i});
        }
    }
    // In sorted order the folders inside a folder follow it in one run (keys
    // end with "/"), so one pass finds the outer ones, in time linear in the
    // names' length however deep they go.
    std::vector<Found> outer;
    const std::wstring* outerKey = nullptr;
    for (auto& [key, found] : byKey) {
        if (outerKey && key.starts_with(*outerKey)) continue;
        outerKey = &key;
        outer.push_back(std::move(found));
    }
    std::sort(outer.begin(), outer.end(), [](const Found& a, const Found& b) { return a.firstEntry < b.firstEntry; });
    std::vector<PlannedSkin> skins;
    for (auto& found : outer) skins.push_back({std::move(found.folder), {}, {}, {}});
    return skins;
}

// The car folder of the library whose name equals `name` ignoring case, the
// exact one first, as the library spells it (a case-insensitive file system
// would also open it under the archive's spelling); empty when there is none.
std::string carFolderNamed(const std::vector<std::string>& carFolders, const std::string& name) {
    if (!platform::isPlainName(name)) return {};
    const std::string folded = foldedName(name);
    std::string found;
    for (const auto& folder : carFolders) {
        if (folder == name) return folder;
        if (found.empty() && foldedName(folder) == folded) found = folder;
    }
    return found;
}

// The car: the archive's own top folder when it names a car folder of the
// library and every skin lies below it, otherwise the one given.
void chooseCar(ImportPlan& plan, const std::string& car, const std::vector<std::string>& carFolders) {
    const auto& first = plan.skins.front().folder;
    bool underOneTop = first.size() >= 2;
    for (const auto& skin : plan.skins) {
        underOneTop = underOneTop && skin.folder.size() >= 2 && foldedName(skin.folder[0]) == foldedName(first[0]);
    }
    std::string top;
    if (underOneTop && platform::succeeded(platform::narrowFromWide(first[0], top))) {
        plan.car = carFolderNamed(carFolders, top);
        if (!plan.car.empty()) {
            plan.carNamedByArchive = true;
            plan.outcome = ImportPlan::Outcome::Ready;
            return;
        }
    }
    if (car.empty()) {
        plan.outcome = ImportPlan::Outcome::NeedsCar;
        return;
    }
    plan.car = carFolderNamed(carFolders, car);
    plan.outcome = plan.car.empty() ? ImportPlan::Outcome::NoCarFolder : ImportPlan::Outcome::Ready;
}

void nameSkins(ImportPlan& plan, std::string_view archiveName) {
    const bool single = plan.skins.size() == 1 && plan.skins.front().folder.size() <= 1 && !plan.carNamedByArchive;
    for (auto& skin : plan.skins) {
        if (single) {
            // The archive's file name obeys the rules of the names inside it.
            skin.name = withoutExtension(archiveName);
            std::wstring wide;
            if (platform::failed(platform::wideFromNarrow(skin.name, wide))) skin.refusal = "name not representable";
            else if (hasUnsafeCharacter(wide) || !platform::isPlainName(skin.name)) skin.refusal = "unsafe name";
            if (!skin.refusal.empty()) skin.shown = shownName(archiveName);
        } else {
            const std::wstring& folderName = skin.folder.back();
            if (hasUnsafeCharacter(folderName)) skin.refusal = "unsafe name";
            else if (platform::failed(platform::narrowFromWide(folderName, skin.name)))
                skin.refusal = "name not representable";
            else if (!platform::isPlainName(skin.name)) skin.refusal = "unsafe name";
            if (!skin.refusal.empty()) {
                std::wstring shown;
                for (const auto& part : skin.folder) shown += part + L"/";
                skin.shown = shownWide(shown);
            }
        }
        if (!skin.refusal.empty()) skin.name.clear();
    }
}

// Which skin and file each entry becomes, or why it isn't written; false when
// the files to write declare more than an archive may decode.
bool planEntries(ImportPlan& plan, const std::vector<ArchiveEntry>& entries, const ImportLimits& limits) {
    using Fate = PlannedEntry::Fate;
    std::map<std::wstring, std::size_t> skinByKey;
    for (std::size_t s = 0; s < plan.skins.size(); ++s)
        skinByKey[keyOf(plan.skins[s].folder, plan.skins[s].folder.size())] = s;
    std::set<std::pair<std::size_t, std::string>> names;
    std::uint64_t declaredTotal = 0;
    plan.entries.assign(entries.size(), PlannedEntry{});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ArchiveEntry& entry = entries[i];
        PlannedEntry& planned = plan.entries[i];
        if (entry.name != ArchiveEntry::Name::Text) {
            // Told of only when it would have been a file of a skin, or when
            // that can't be told.
            if (looksWanted(entry.shown) || entry.name == ArchiveEntry::Name::Missing) {
                planned.fate = Fate::Refused;
                planned.refusal = entry.name == ArchiveEntry::Name::Unsafe ? "unsafe name" : "name not representable";
            }
            continue;
        }
        if (entry.kind == ArchiveEntry::Kind::Folder) continue;
        const Place place = wantedPlace(entry.parts);
        if (place == Place::None) continue;
        const auto skin = skinByKey.find(keyOf(entry.parts, skinDepth(entry.parts, place)));
        if (skin == skinByKey.end() || plan.skins[skin->second].name.empty()) continue;
        std::string name;
        std::string& refusal = planned.refusal;
        if (hasUnsafeCharacter(entry.parts.back())) {
            refusal = "unsafe name";
        } else if (platform::failed(platform::narrowFromWide(entry.parts.back(), name))) {
            refusal = "name not representable";
        } else if (!platform::isPlainName(name)) {
            refusal = "unsafe name";
        } else if (entry.kind != ArchiveEntry::Kind::File) {
            refusal = "not a regular file";
        } else if (entry.encrypted) {
            refusal = "encrypted";
        } else if (entry.declaredSize >= 0 && static_cast<std::uint64_t>(entry.declaredSize) > limits.maxEntryBytes) {
            refusal = "too large";
        } else if (!names.emplace(skin->second * 2 + (place == Place::Textures), foldedName(name)).second) {
            refusal = "duplicate name";
        }
        if (!refusal.empty()) {
            planned.fate = Fate::Refused;
            continue;
        }
        planned.fate = Fate::Written;
        planned.skin = skin->second;
        planned.place = place;
        planned.name = std::move(name);
        if (entry.declaredSize > 0) declaredTotal += static_cast<std::uint64_t>(entry.declaredSize);
    }
    // A bomb that declares its size is refused before anything is written.
    return declaredTotal <= limits.maxArchiveBytes;
}

std::vector<std::string> skinFilesOf(const std::vector<ArchiveEntry>& entries) {
    std::vector<std::string> files;
    std::set<std::string> seen;
    for (const ArchiveEntry& entry : entries) {
        if (entry.name != ArchiveEntry::Name::Text || entry.kind != ArchiveEntry::Kind::File) continue;
        const Place place = wantedPlace(entry.parts);
        std::string name;
        // A preview is every skin's, never a car's.
        if (place == Place::None || foldedName(entry.parts.back()) == L"screen.jpg" ||
            platform::failed(platform::narrowFromWide(entry.parts.back(), name))) {
            continue;
        }
        if (place == Place::Textures) name = "textures/" + name;
        if (seen.insert(foldedName(name)).second) files.push_back(std::move(name));
    }
    return files;
}

struct SplitName {
    std::vector<std::wstring> parts;
    bool unsafe = false;  // a ".." component
};

SplitName splitName(std::wstring_view name) {
    SplitName split;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find_first_of(L"/\\", start), name.size());
        std::wstring part(name.substr(start, end - start));
        // A drive, "C:" alone or before a name ("C:x.dds"), at the start only.
        if (split.parts.empty() && start == 0 && part.size() >= 2 && part[1] == L':' && isAsciiLetter(part[0])) {
            part.erase(0, 2);
        }
        if (part == L"..") split.unsafe = true;
        else if (!part.empty() && part != L".") split.parts.push_back(std::move(part));
        start = end + 1;
    }
    return split;
}

}  // namespace

ArchiveEntry entryNamed(std::wstring_view name) {
    ArchiveEntry entry;
    SplitName split = splitName(name);
    entry.parts = std::move(split.parts);
    entry.name = split.unsafe ? ArchiveEntry::Name::Unsafe : ArchiveEntry::Name::Text;
    entry.shown = shownWide(name);
    return entry;
}

bool looksWanted(std::string_view shown) {
    std::string folded = foldedName(shown);
    const auto cut = folded.find_last_of("/\\");
    if (cut != std::string::npos) folded.erase(0, cut + 1);
    return folded.ends_with(".ini") || folded.ends_with(".dds") || folded == "screen.jpg";
}

ImportPlan planImport(const std::vector<ArchiveEntry>& entries, std::string_view archiveName, const std::string& car,
                      const std::vector<std::string>& carFolders, const ImportLimits& limits) {
    ImportPlan plan;
    plan.skins = findSkins(entries);
    if (plan.skins.empty()) return plan;
    plan.skinFiles = skinFilesOf(entries);
    chooseCar(plan, car, carFolders);
    if (plan.outcome != ImportPlan::Outcome::Ready) return plan;
    nameSkins(plan, archiveName);
    if (!planEntries(plan, entries, limits)) plan.outcome = ImportPlan::Outcome::TooLarge;
    return plan;
}

}  // namespace core
