// The game's own files, kept before an install replaces them: a skin folder
// of the car, "Original", holds them, and installing it gives them back. A
// record per car, in the library, says what the tool itself wrote into the
// game, so that only files that didn't come from the tool are kept.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs.h"

namespace core {

// In the library's car folder: a file, so that neither list shows it.
inline constexpr char kInstallRecordFile[] = ".glarv-installed";
// The skin folder the tool keeps the game's files in, "Original (2)" … when a
// folder of that name isn't the tool's; the marker file inside tells.
inline constexpr char kOriginalFolder[] = "Original";
inline constexpr char kOriginalMarkerFile[] = ".glarv-original";
inline constexpr char kOriginalReadmeFile[] = "README.txt";
extern const char kOriginalReadme[];

// One file the tool wrote into the game: where, what it was right after the
// write, and the skin file it came from as it was then.
struct WrittenFile {
    bool texture = false;  // in the car folder's textures folder
    std::string name;      // as the game folder spells it
    platform::FileStamp written;
    std::string skin;
    platform::FileStamp source;
};

struct InstallRecord {
    std::string gameCarFolder;       // the entries are about this folder only
    std::string lastSkin;            // the last install that wrote a file, and when
    std::int64_t lastInstalled = 0;  // seconds since 1970
    std::vector<WrittenFile> files;
};

// The record's bytes: a header, the fields, and a crc32 of everything before
// it, so that a cut-short or altered record reads as no record.
std::string serializeRecord(const InstallRecord& record);
std::optional<InstallRecord> parseRecord(std::string_view bytes);

// The record of `car` in the working directory's library; nothing when it is
// missing, unreadable or damaged.
std::optional<InstallRecord> readRecord(const std::string& car);

// zlib's crc32 of a regular file's contents; false when it can't be read whole.
bool crc32OfFile(const std::string& path, std::uint32_t& crc);

// The skin last installed over `car` into `gameCarFolder`, and when, while
// every game file that install wrote is still as it left it.
struct LastInstall {
    std::string skin;
    std::int64_t when = 0;
};
std::optional<LastInstall> lastInstall(const std::string& car, const std::string& gameCarFolder);

// One install's keeping: reads the record at the start, is told before and
// after each replacement, writes the record once at the end.
class OriginalKeeper {
public:
    OriginalKeeper(std::string car, std::string gameCarFolder);

    // Before `destination` (game file `name`) is replaced: keeps it in the
    // tool's Original folder when it isn't the tool's own. False when it had to
    // be kept and couldn't be: it must not be replaced.
    bool beforeReplacing(bool texture, const std::string& name, const std::string& destination);
    // After the game file `name` was replaced by a file of `skin`, with the
    // stamps of that copy.
    void replaced(bool texture, const std::string& name, const std::string& skin, const platform::CopyStamps& stamps);
    // Writes the record when anything changed; `skin` is the install's skin.
    void finish(const std::string& skin);

private:
    using Key = std::pair<bool, std::string>;
    enum class Verdict { Ours, NotOurs, Unknown };

    Verdict judge(const Key& key, const platform::FileStamp& now, const std::string& destination);
    bool keep(const Key& key, const std::string& destination, bool replacingKept);
    bool sameAsALibraryFile(const Key& key, const std::string& destination, const platform::FileStamp& now);
    // The tool's Original folder, made on first need; empty when none exists (yet).
    std::string keptFolder(bool create);
    std::string keptPath(const std::string& folder, const Key& key, bool createTextures);

    std::string car_;
    std::string gameCarFolder_;
    std::string lastSkin_;
    std::int64_t lastInstalled_ = 0;
    std::map<Key, WrittenFile> files_;
    std::string originalFolder_;  // found or made in this install
    bool looked_ = false;
    bool changed_ = false;
    bool wroteAny_ = false;
};

}  // namespace core
