/*
 * Guesses a skin's car by counting how many of its file names each car folder of the library
 * holds. knownCars gathers a set of folded names per car from disk; the counting functions then
 * work on those sets alone and read no files. Names on both sides go through foldedName before
 * they meet, so a set filled any other way would miss matches. An empty string stands for no
 * answer throughout, whether for a game folder or a car.
 */
#include "core/plan/car_guess.h"

#include <algorithm>
#include <cstdint>

#include "core/shared/settings.h"
#include "platform/fs.h"

namespace core {

namespace {

using platform::foldedName;
using platform::join;
using platform::matchLastNameIgnoringCase;

// A folder that can't be read adds no names.
void addFiles(std::set<std::string>& files, const std::string& folder) {
    std::vector<platform::DirEntry> entries;
    (void)platform::walk(folder, "*.ini", platform::Mask::AnyFile, entries);
    for (const auto& entry : entries)
        if (!entry.isFolder) files.insert(foldedName(entry.name));
    const std::string textures = matchLastNameIgnoringCase(join(folder, "textures"));
    (void)platform::walk(textures, "*.dds", platform::Mask::AnyFile, entries);
    // The prefix keeps a texture apart from a top-level file, and must stay spelled as skinFilesOf
    // in import_plan.cpp spells it, or no texture would match.
    for (const auto& entry : entries)
        if (!entry.isFolder) files.insert("textures/" + foldedName(entry.name));
}

// Keeps order and duplicates, so a name listed twice counts twice for a car that holds it.
std::vector<std::string> folded(const std::vector<std::string>& names) {
    std::vector<std::string> result;
    for (const auto& name : names) result.push_back(foldedName(name));
    return result;
}

}  // namespace

std::string gameDirOfLibrary(const std::string& library) {
    GameDirRecord record;
    if (!loadSettings(record, join(library, kSettingsFile))) return {};
    return record.value();
}

std::vector<KnownCar> knownCars(const std::string& library, const std::string& gameDir) {
    std::vector<KnownCar> cars;
    const std::string gameCars = gameDir.empty() ? std::string() : matchLastNameIgnoringCase(join(gameDir, "Cars"));
    std::vector<platform::DirEntry> entries;
    // A library that can't be read knows no cars.
    (void)platform::walk(library, "*.*", platform::Mask::Directories, entries);
    for (const auto& entry : entries) {
        if (!entry.isFolder) continue;
        KnownCar car{entry.name, {}};
        const std::string inGame =
            gameCars.empty() ? std::string() : matchLastNameIgnoringCase(join(gameCars, entry.name));
        if (!inGame.empty() && platform::isFolder(inGame)) addFiles(car.files, inGame);
        // A car folder of the game holding none of the car's files tells
        // nothing (a stand-in, or an install that failed): the skins do.
        if (car.files.empty()) {
            const std::string carFolder = join(library, entry.name);
            std::vector<platform::DirEntry> skins;
            // A car folder that can't be read has no skins to tell.
            (void)platform::walk(carFolder, "*.*", platform::Mask::AnyFile, skins);
            for (const auto& skin : skins) {
                std::uint64_t process = 0;
                if (skin.isFolder && !platform::isTemporaryFolderName(skin.name, process))
                    addFiles(car.files, join(carFolder, skin.name));
            }
        }
        // A car without names is listed too. It scores 0 in likelyCar, but while it is there no
        // name can be held by every car.
        cars.push_back(std::move(car));
    }
    return cars;
}

std::size_t matchingFiles(const KnownCar& car, const std::vector<std::string>& skinFiles) {
    const auto names = folded(skinFiles);
    return static_cast<std::size_t>(
        std::count_if(names.begin(), names.end(), [&](const std::string& name) { return car.files.count(name) > 0; }));
}

std::string likelyCar(const std::vector<KnownCar>& cars, const std::vector<std::string>& skinFiles) {
    const auto names = folded(skinFiles);
    std::vector<std::size_t> counts(cars.size(), 0);
    for (const auto& name : names) {
        std::vector<std::size_t> holders;
        for (std::size_t i = 0; i < cars.size(); ++i)
            if (cars[i].files.count(name)) holders.push_back(i);
        // A name that every car holds favours none and would only narrow the lead. With a single
        // car it still counts, or that car could never be chosen.
        if (cars.size() >= 2 && holders.size() == cars.size()) continue;
        for (const std::size_t i : holders) ++counts[i];
    }
    std::size_t best = 0, runnerUp = 0, bestCar = 0;
    for (std::size_t i = 0; i < cars.size(); ++i) {
        if (counts[i] > best) {
            // The old leader becomes the runner-up: counts 2, 5, 3 end with best 5 and runnerUp 3,
            // and as 5 < 6 no car is named.
            runnerUp = best;
            best = counts[i];
            bestCar = i;
        } else {
            runnerUp = std::max(runnerUp, counts[i]);
        }
    }
    // The zero test also covers an empty list, where cars[bestCar] would not exist; 0 < 2 * 0
    // alone would let it through.
    if (best == 0 || best < 2 * runnerUp) return {};
    return cars[bestCar].car;
}

std::string otherLikelyCar(const std::vector<KnownCar>& cars, const std::string& given,
                           const std::vector<std::string>& skinFiles) {
    const auto known = std::find_if(cars.begin(), cars.end(), [&](const KnownCar& car) { return car.car == given; });
    // One matching name is enough to keep the given car, even a name that likelyCar passes over
    // because all cars hold it.
    if (known == cars.end() || matchingFiles(*known, skinFiles) > 0) return {};
    std::string likely = likelyCar(cars, skinFiles);
    return likely == given ? std::string() : likely;
}

}  // namespace core
