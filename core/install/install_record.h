// The install record: per car, in the library, what the tool itself wrote
// into the game (each file as it was right after the write, and the skin file
// it came from), and the last install, which the skin list's tooltip tells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/shared/place.h"
#include "platform/fs.h"

namespace core {

// In the library's car folder: a file, so that neither list shows it.
inline constexpr char kInstallRecordFile[] = ".glarv-installed";

// One file the tool wrote into the game: where, what it was right after the
// write, and the skin file it came from as it was then.
struct WrittenFile {
    Place place = Place::Top;  // Top or Textures
    std::string name;          // as the game folder spells it
    platform::FileStamp written;
    std::string skin;
    platform::FileStamp source;
};

// What the tool wrote into one game folder's car folder.
struct GameFolderRecord {
    std::string gameCarFolder;       // the entries are about this folder only
    std::string lastSkin;            // the last install that wrote a file, and when
    std::int64_t lastInstalled = 0;  // seconds since 1970
    std::vector<WrittenFile> files;
};

// Whether two paths name one game car folder: spelled alike, or the same
// folder once links are resolved (a game reached through a link, "..").
[[nodiscard]] bool sameGameFolder(const std::string& a, const std::string& b);

// Every game folder the tool has installed this car into, in the order it
// first did (another drive, a second copy of the game, a test install).
struct InstallRecord {
    std::vector<GameFolderRecord> gameFolders;

    // The entries of that game folder, however it is spelled.
    [[nodiscard]] const GameFolderRecord* find(const std::string& gameCarFolder) const;
    GameFolderRecord& findOrAdd(const std::string& gameCarFolder);
};

// The record's bytes: a header, the fields, and a crc32 of everything before
// it, so that a cut-short or altered record reads as no record. The former
// version, of one game folder, still reads.
std::string serializeRecord(const InstallRecord& record);
[[nodiscard]] std::optional<InstallRecord> parseRecord(std::string_view bytes);

// The record of `car` in the working directory's library; nothing when it is
// missing, unreadable or damaged.
[[nodiscard]] std::optional<InstallRecord> readRecord(const std::string& car);
// Replaces it, without waiting for the disk: after a crash a record lost or
// cut short reads as none.
[[nodiscard]] std::error_code writeRecord(const std::string& car, const InstallRecord& record);

// zlib's crc32 of a regular file's contents; false when it can't be read whole.
[[nodiscard]] bool crc32OfFile(const std::string& path, std::uint32_t& crc);

// The skin last installed over `car` into `gameCarFolder`, and when, while
// every game file that install wrote is still as it left it.
struct LastInstall {
    std::string skin;
    std::int64_t when = 0;
};
std::optional<LastInstall> lastInstall(const std::string& car, const std::string& gameCarFolder);

}  // namespace core
