// Importing a skin archive (.zip, .7z, .rar) into the skin library: each skin
// in it becomes an ordinary skin folder in a car folder of the library.
// Three parts do it: core/import/archive_reader.h reads the archive (the only one
// that sees libarchive), core/plan/import_plan.h decides from the entries' list
// where the skins are and what they're called (the rules below on names and
// places), and core/import/import_writer.h makes the folders, through one interface
// for every change to the file system.
//
// Names inside the archive: "/" and "\" both separate folders; empty and "."
// components and a leading drive ("C:") are ignored; a ".." component refuses
// the entry. Fixed names match ignoring ASCII case, as on Windows. A name with
// a control character (U+0000-U+001F, U+007F-U+009F), which Windows refuses,
// or a format character or line or paragraph separator (isFormatCharacter in
// core/shared/shown_name.h), which would show the name as another in the skin list,
// is an unsafe name: a file's, a skin folder's, and the archive's file name
// where a skin is named after it. A name the reader can't decode (invalid
// UTF-8, an unpaired surrogate) is not representable, and so is an archive's
// file name that is no text where a skin is named after it; the line shows
// its bytes where the reader keeps them (RAR5, the archive's file name), "?"
// where it keeps nothing (zip, 7z).
//
// Where the skins are: a folder of the archive (its root included) holds a skin
// when it directly holds a *.ini file or screen.jpg, or a textures folder with
// a *.dds file in it. A skin folder inside another one is part of the outer
// skin (and so not extracted). Then:
//  - every skin lies below the same top folder, which names a car folder of the
//    library: the skins go to that car, whatever car was given, each named
//    after its own folder;
//  - otherwise the given car takes them (NeedsCar when none was given): one
//    skin at the root or in a top folder is named after the archive's file
//    name without its extension; any other skin, and each skin of a pack, is
//    named after its own folder;
//  - no skin: "No skin in <archive>" and nothing is written.
//
// Of each skin only *.ini and screen.jpg at its top and *.dds in its textures
// folder are extracted, under their names in the archive (a "Textures" folder
// becomes our "textures"); everything else is passed over without a word. A
// skin goes into a temporary folder of our own in the car folder and is renamed
// into place once complete, never over or into an existing folder: "<name> (2)",
// "(3)" … instead (also when a folder's name differs only in case). A complete
// skin that a folder of the car under one of those names already holds byte
// for byte (the same files, names compared ignoring ASCII case, in the same
// two places, nothing else there) isn't placed again: its temporary folder goes.
// Sizes are compared first, bytes only where all match, for at most 8 folders.
//
// Work: each reading of the archive decodes at most maxArchiveBytes, written
// or passed over, and at most maxUnwrittenBytes of entries not written (7z
// and RAR decode what they pass over; a zip seeks past it). The second
// reading stops after the last entry it needs; the archive's size and time of
// last write, the same before and after, tell that it didn't change meanwhile
// (else: damaged).
//
// Lines, in the order things happen, every name in them as shownName()
// (core/shared/shown_name.h) shows it:
//   "Error <entry> (<reason>)"  an entry of a skin that isn't written: encrypted,
//        too large, not a regular file (links, devices, pipes, RAR 5's file
//        copies), unsafe name, name not representable (in the narrow
//        encoding, or no text at all), duplicate name (a second file of the
//        same name ignoring case), name too long (for the file system),
//        damaged, or a failure to write (access denied, disk full, folder
//        vanished, "not written, <error>");
//   "Error <skin> (name too long)"  a skin whose folder name the file system
//        refuses where it is placed;
//   "Error <archive> (<reason>)"  the archive as a whole: damaged (also cut
//        short: a RAR must end with a whole block where its reader found its
//        end; or a header declaring more than memory holds), unreadable, not
//        found, too large, too many entries (over 100,000, or 16 MiB of names),
//        no car folder <car>, unsafe name or name not representable (a skin
//        named after it), or a failure to write;
//   "Imported <car><sep><skin>"  after each skin folder is in place;
//   "Already in the library <car><sep><skin>"  for a skin the car already held,
//        where its "Imported" line would come, <skin> naming that folder;
//   "No skin in <archive>", "Not an archive <archive>";
//   "Cancelled <archive>"  stopped by the caller (ImportControl), also where the
//        archive failed once the stop was asked (libarchive busy meanwhile).
// An entry refused on its own leaves the rest of its skin to be made. Damaged
// data (a checksum or decompression error in any wanted entry, data beyond its
// declared size; not a wrong checksum of a RAR's stored data, which libarchive
// doesn't check) fails the whole archive: the download is broken, a skin with
// a texture missing would look wrong in the game, and a decompression error
// stops the reader anyway; then nothing of the archive is made. A failure to
// write (a full disk) does the same, and so does running out of memory while
// writing ("too large": say, a dictionary larger than the import may have),
// but for a name too long, which is its entry's own. Interrupted by a sink that
// throws, or stopped by the caller, the import removes what it made of the
// archive; skins already renamed into place stay. Stopped for good (killed, a
// crash), it leaves its temporary folder, which the skin list passes over (by
// its name, which carries the process id) and which the next import into that
// car folder removes once the process has ended
// (core::removeLeftoverTemporaryFolders).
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
