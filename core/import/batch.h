// A batch of archives imported one after the other, with the lines the
// terminal prints: GlarvSkinImport's own run and the worker process the main
// window starts both go through here, so that they print the same lines.
//
// Lines, besides the import's own (import.h), for each archive in turn (its
// caller tells that it begins: importingLine, "Importing <archive> (<n>/<count>)"):
//   "Error <archive> (name not representable)"  for a name the narrow encoding
//        can't hold, which is never opened (notRepresentableLine).
// An archive that needs a car it wasn't given (or whose car can't be told,
// CarRule::Guessed) gets no line here: needsCar tells the front end, which
// words it (the terminal names its option, the window asks).
// Every archive is named by its file name. Once stopRequested answers true
// the archive in progress ends with "Cancelled <archive>" (or the next one
// does, between two archives) and the rest are not begun.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/import/import.h"

namespace core {

struct BatchArchive {
    std::string path;           // in the narrow encoding
    bool representable = true;  // false: `path` only shows the name
};

// The line that refuses a name from outside (an archive given or dropped, a
// command line's value) that the narrow encoding can't hold: shown, never opened.
std::string notRepresentableLine(std::string_view name);

// "Importing <archive> (<number>/<count>)", the archive by its file name.
std::string importingLine(std::string_view archivePath, std::size_t number, std::size_t count);

// Which car takes the skins of an archive that names no car folder.
enum class CarRule {
    Given,    // the car given; none: the archive isn't imported (needsCar)
    Guessed,  // its likely car; none clearly leads: the archive isn't imported (needsCar)
    Asked,    // the car given, unless none was or the skins clearly are another car's
              // and none of the given car's: then needsCar, and nothing is written
};

struct BatchHooks {
    LineSink line;
    std::function<void(std::size_t index)> starting;                        // as it begins, before any of its lines
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;  // bytes of all the archive files
    std::function<bool()> stopRequested;
    std::function<void(const ImportedSkin& skin)> made;  // each skin renamed into place
    CarRule carRule = CarRule::Given;
    // The archive `index` wasn't imported for want of a car; `likelyCar` is the
    // one its files point to, empty when none clearly does.
    std::function<void(std::size_t index, const std::string& likelyCar)> needsCar;
    std::function<void(bool)> readingHeaders;  // ImportControl's, for each archive
};

struct BatchResult {
    bool allWhole = true;   // every archive imported whole
    bool stopped = false;   // cancelled before the batch's end
    bool needsCar = false;  // some archive needed a car and none was given (or was asked)
    std::vector<ImportedSkin> made;
};

BatchResult importBatch(const std::vector<BatchArchive>& archives, const std::string& library, const std::string& car,
                        const BatchHooks& hooks, const ImportLimits& limits = {});

}  // namespace core
