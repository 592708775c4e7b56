// GameDir, the game's install folder, kept in settings.dat as one 101-byte
// record: a length byte, then 100 character positions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

inline constexpr std::size_t kGameDirMax = 100;
inline constexpr std::size_t kRecordSize = 1 + kGameDirMax;
inline constexpr const char* kSettingsFile = "settings.dat";

// Held in memory in the file's own form. Positions after the length keep
// whatever they last held; nothing clears them.
struct GameDirRecord {
    std::array<std::uint8_t, kRecordSize> bytes{};

    std::string value() const;
    std::size_t length() const;
    // Stores the first 100 bytes of `text`, never splitting a character of the
    // platform's encoding, and leaves the positions after them as they were.
    void assign(std::string_view text);
};

// Cuts `text` to at most `limit` bytes at a character boundary of the
// platform's encoding (UTF-8, or the ANSI code page on Windows).
std::string_view cutToWholeCharacters(std::string_view text, std::size_t limit);

// On a case-sensitive file system both find the file under another case
// ("Settings.DAT") when `path` itself doesn't exist.
//
// Fills `record` from the file's first record. Returns false when the file is
// missing, can't be opened for reading and writing, or is shorter than one
// record; the bytes that did arrive stay in `record`, cut to what the file held.
// A length byte above 100 is taken as 100.
bool loadSettings(GameDirRecord& record, const std::string& path = kSettingsFile);

// Writes `record` as the whole file, replacing the old file only once the new
// one is complete. Throws IoError.
void saveSettings(const GameDirRecord& record, const std::string& path = kSettingsFile);

}  // namespace core
