// Where the skins of an archive are, what they are called and which entry
// goes where: the layout rules of core/import/import.h, decided from the entries'
// list alone, with no file system and no archive reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/plan/import_limits.h"
#include "core/shared/place.h"

namespace core {

// One entry of an archive, as its reader lists it.
struct ArchiveEntry {
    enum class Kind { File, Folder, Other };  // Other: a link, a device, a pipe, RAR 5's file copy
    enum class Name {
        Text,     // `parts` hold it
        Unsafe,   // a ".." component: refused
        NotText,  // the reader can't decode it (invalid UTF-8, an unpaired surrogate)
        Missing,  // the reader keeps nothing of it: what it would be is unknown
    };
    // The name's folders and file, without empty and "." components and a
    // leading drive ("C:"), as "/" and "\" separate them.
    std::vector<std::wstring> parts;
    Name name = Name::Text;
    std::string shown;  // the name as it is in the archive, as lines show it
    Kind kind = Kind::Other;
    bool encrypted = false;
    std::int64_t declaredSize = -1;  // -1: none declared
};

// An entry of a decoded name: its parts, Text or Unsafe, and `shown`.
ArchiveEntry entryNamed(std::wstring_view name);

// Whether a name, as lines show it, ends as a file a skin takes: *.ini,
// *.dds, screen.jpg. What else a reader decodes is never written; an entry
// whose name can't be read is told of only where it looks like one.
bool looksWanted(std::string_view shown);

struct PlannedSkin {
    std::vector<std::wstring> folder;  // in the archive
    std::string name;                  // its folder's name (before "(n)"), narrow; empty when refused
    std::string refusal;               // why it isn't made: "unsafe name", "name not representable"
    std::string shown;                 // what a refusal's line names: the folder, or the archive it is named after
};

struct PlannedEntry {
    enum class Fate { PassedOver, Refused, Written };
    Fate fate = Fate::PassedOver;  // passed over without a word
    std::string refusal;           // Refused: the reason its line gives
    std::size_t skin = 0;          // Written: into plan.skins[skin]
    Place place = Place::None;     // Written: at its top or in its textures folder
    std::string name;              // Written: the file's name, narrow
};

struct ImportPlan {
    enum class Outcome {
        Ready,        // skins to make, in `car`
        NoSkin,       // "No skin in <archive>"
        NeedsCar,     // no car given and none named by the archive
        NoCarFolder,  // the car given isn't a folder of the library
        TooLarge,     // the files to write declare more than an archive may decode
    };
    Outcome outcome = Outcome::NoSkin;
    std::string car;                    // the car folder, as the library spells it
    bool carNamedByArchive = false;     // its top folder names it
    std::vector<PlannedSkin> skins;     // in the order they first appear; refusals told before TooLarge
    std::vector<PlannedEntry> entries;  // one for each entry, in the archive's order
    // The car's own files its skins would replace, whatever the outcome but
    // NoSkin: "<name>.ini" and "textures/<name>.dds" as the archive spells
    // them, each once ignoring case (what tells which car a skin is for).
    std::vector<std::string> skinFiles;
};

// archiveName: the archive's file name (a skin may be named after it).
// car: the car folder given, or empty. carFolders: the library's car folders
// as a listing gives them; where two equal ignoring case, the first counts.
ImportPlan planImport(const std::vector<ArchiveEntry>& entries, std::string_view archiveName, const std::string& car,
                      const std::vector<std::string>& carFolders, const ImportLimits& limits);

}  // namespace core
