// A batch of archives imported one after the other, with the lines the
// terminal prints: GlarvSkinImport's own run and the worker process the main
// window starts both go through here, so that they print the same lines.
//
// Lines, besides the import's own (import.h), for each archive in turn:
//   "Importing <archive> (<n>/<count>)"  as it begins;
//   "Error <archive> (name not representable)"  for a name the narrow encoding
//        can't hold, which is never opened (notRepresentableLine);
//   "Error <archive> (which car? Pass --car NAME, the name of its car folder)"
//        for an archive that needs a car when none was given.
// Once stopRequested answers true the archive in progress ends with
// "Cancelled <archive>" (or the next one does, between two archives) and the
// rest are not begun.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/import.h"

namespace core {

struct BatchArchive {
    std::string path;           // in the narrow encoding
    bool representable = true;  // false: `path` only shows the name
};

// The line that refuses a name from outside (an archive given or dropped, a
// command line's value) that the narrow encoding can't hold: shown, never opened.
std::string notRepresentableLine(std::string_view name);

struct BatchHooks {
    LineSink line;
    std::function<void(std::size_t index)> starting;                        // after its "Importing" line
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;  // bytes of all the archive files
    std::function<bool()> stopRequested;
    std::function<void(const ImportedSkin& skin)> made;  // each skin renamed into place
};

struct BatchResult {
    bool allWhole = true;   // every archive imported whole
    bool stopped = false;   // cancelled before the batch's end
    bool needsCar = false;  // some archive needed a car and none was given
    std::vector<ImportedSkin> made;
};

BatchResult importBatch(const std::vector<BatchArchive>& archives, const std::string& library, const std::string& car,
                        const BatchHooks& hooks, const ImportLimits& limits = {});

}  // namespace core
