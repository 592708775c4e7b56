// Which car a skin is for, from the names of its files alone: a skin replaces
// a car's own files, so it carries the car's names. Names are compared as the
// installer finds them, ignoring ASCII case (platform::foldedName). The rule
// (a car clearly leads with at least twice the names of any other) is in
// docs/guide.md ("Which car").
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace core {

struct KnownCar {
    std::string car;              // the library's car folder
    std::set<std::string> files;  // "<name>.ini", "textures/<name>.dds", folded
};

// The game folder settings.dat in `library` holds; empty when there is none.
std::string gameDirOfLibrary(const std::string& library);

// Each car folder of `library` with the names of its own files: those of the
// game's car folder in `gameDir`, or, where the game has no such folder or
// none of its files there (or there is no game folder), those of the car's
// skins in the library.
std::vector<KnownCar> knownCars(const std::string& library, const std::string& gameDir);

// How many of `skinFiles` (as ImportPlan::skinFiles names them) `car` holds.
std::size_t matchingFiles(const KnownCar& car, const std::vector<std::string>& skinFiles);

// The car that clearly leads for `skinFiles`; empty when none does.
std::string likelyCar(const std::vector<KnownCar>& cars, const std::vector<std::string>& skinFiles);

// A car given for a skin whose names clearly point to another car and match
// none of the given one's: the other car; empty when the given car may be
// right (or isn't known).
std::string otherLikelyCar(const std::vector<KnownCar>& cars, const std::string& given,
                           const std::vector<std::string>& skinFiles);

}  // namespace core
