// Importing a skin archive (.zip, .7z, .rar) into the skin library: each skin
// in it becomes an ordinary skin folder in a car folder of the library.
// core/import/archive_reader.h reads the archive (the only part that sees libarchive),
// core/plan/import_plan.h decides from the entries' list where the skins are and
// what they're called, and core/import/import_writer.h makes the folders, through one
// interface for every change to the file system. What a player sees (layouts,
// names, lines, limits, failures) is in docs/guide.md; how it is done, in
// docs/developing.md ("The archive import, in detail").
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/plan/import_limits.h"
#include "core/shared/lines.h"
#include "core/shared/shown_name.h"

namespace core {

class ImportFiles;

struct ImportedSkin {
    std::string car;
    std::string skin;
};  // folder names, in the platform's narrow encoding

// Imported: at least one skin is made or was already in the library; an
// archive wholly in the library again is Imported, with `made` empty and
// `whole` true (it fails nothing).
struct ImportResult {
    enum class Status { Imported, NeedsCar, NotAnArchive, NoSkin, Failed, Cancelled };
    Status status = Status::Failed;
    std::vector<ImportedSkin> made;          // in the order they were renamed into place
    bool whole = false;                      // true only when every wanted entry arrived whole and nothing failed
    std::vector<ImportedSkin> alreadyThere;  // skins the library held byte for byte: nothing written for them
};

// Hooks of a caller that shows progress or lets the user stop. stopRequested
// is asked at each block of data read and between entries and skins; once it
// answers true the import stops there. progress gets the bytes of the archive
// file read so far by the writing pass, over the file's size.
struct ImportControl {
    std::function<bool()> stopRequested;
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // Asked, when the archive names no car folder, with the names of the
    // files its skins would take (ImportPlan::skinFiles): the car folder to
    // take them instead of `car`, or empty for none (NeedsCar). Unset: `car`.
    std::function<std::string(const std::vector<std::string>& skinFiles)> carFor;
    // Told true as the first reading of the headers begins and false once it
    // has ended: meanwhile nothing of the archive is on disk, and libarchive
    // may hold the thread for seconds (a header declaring millions of
    // entries) where no stop is asked.
    std::function<void(bool)> readingHeaders;
    // Every change the import makes to the file system goes through this:
    // the platform's own when null (a test's fails where it chooses; see
    // core/import/import_writer.h).
    ImportFiles* files = nullptr;
};

// library: the folder holding the car folders (a path; "." for the working directory).
// car: the chosen car folder's name, or empty for none.
// NeedsCar: the archive holds skins, no car was given and the archive names no
// car folder of the library; nothing is written and no line given (the caller
// asks the user). An archive without a skin says so whether a car was given
// or not.
ImportResult importArchive(const std::string& archivePath, const std::string& library, const std::string& car,
                           const LineSink& addLine, const ImportLimits& limits = {}, const ImportControl& control = {});

}  // namespace core
