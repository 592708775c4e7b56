// Importing a skin archive (.zip, .7z, .rar) into the skin library: each skin
// in it becomes an ordinary skin folder in a car folder of the library.
//
// Names inside the archive: "/" and "\" both separate folders; empty and "."
// components and a leading drive ("C:") are ignored; a ".." component refuses
// the entry. Fixed names match ignoring ASCII case, as on Windows.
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
// "(3)" … instead (also when a folder's name differs only in case).
//
// Lines, in the order things happen:
//   "Error <entry> (<reason>)"  an entry of a skin that isn't written: encrypted,
//        too large, not a regular file (links, devices, pipes), unsafe name,
//        name not representable (in the narrow encoding), duplicate name (a
//        second file of the same name ignoring case), damaged;
//   "Error <archive> (<reason>)"  the archive as a whole: damaged (also cut
//        short, or a header declaring more than memory holds), unreadable, not
//        found, too large, too many entries (over 100,000, or 16 MiB of names),
//        or no car folder <car>;
//   "Imported <car><sep><skin>"  after each skin folder is in place;
//   "No skin in <archive>", "Not an archive <archive>";
//   "Cancelled <archive>"  stopped by the caller (ImportControl).
// An entry refused on its own leaves the rest of its skin to be made. Damaged
// data (a checksum or decompression error in any wanted entry, data beyond its
// declared size) fails the whole archive: the download is broken, a skin with
// a texture missing would look wrong in the game, and a decompression error
// stops the reader anyway; then nothing of the archive is made. A failure to
// write (a full disk) does the same, and so does running out of memory while
// writing ("too large": say, a dictionary larger than the import may have). Interrupted by a sink that throws, or stopped by the caller,
// the import removes what it made of the archive; skins already renamed into
// place stay.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace core {

struct ImportLimits {
    // 1 GiB: a real texture is at most a few hundred MB (an 8192 x 8192 DDS with
    // its mipmaps, uncompressed, is about 350 MB).
    std::uint64_t maxEntryBytes = 1ull << 30;
    // 8 GiB extracted per archive: a pack of some twenty skins of full-size
    // textures, and far less than a bomb's expansion can reach.
    std::uint64_t maxArchiveBytes = 8ull << 30;
};

struct ImportedSkin {
    std::string car;
    std::string skin;
};  // folder names, in the platform's narrow encoding

struct ImportResult {
    enum class Status { Imported, NeedsCar, NotAnArchive, NoSkin, Failed, Cancelled };
    Status status = Status::Failed;
    std::vector<ImportedSkin> made;  // in the order they were renamed into place
    bool whole = false;              // true only when every wanted entry arrived whole and nothing failed
};

using ImportLineSink = std::function<void(const std::string& line)>;

// Hooks of a caller that shows progress or lets the user stop. stopRequested
// is asked at each block of data read and between entries and skins; once it
// answers true the import stops there. progress gets the bytes of the archive
// file read so far by the writing pass, over the file's size.
struct ImportControl {
    std::function<bool()> stopRequested;
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
};

// library: the folder holding the car folders (a path; "." for the working directory).
// car: the chosen car folder's name, or empty for none.
// NeedsCar: the archive holds skins, no car was given and the archive names no
// car folder of the library; nothing is written and no line given (the caller
// asks the user). An archive without a skin says so whether a car was given
// or not.
ImportResult importArchive(const std::string& archivePath, const std::string& library, const std::string& car,
                           const ImportLineSink& addLine, const ImportLimits& limits = {},
                           const ImportControl& control = {});

}  // namespace core
