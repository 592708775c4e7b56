// The game's own files, kept before an install replaces them: a skin folder
// of the car, "Original", holds them, and installing it gives them back. Each
// game folder (another drive, a second copy of the game) has its own. A
// record per car, in the library (core/install/install_record.h), says what the tool
// itself wrote into each game folder, so that only files that didn't come
// from the tool are kept.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/install/install_record.h"
#include "core/shared/place.h"
#include "platform/fs.h"

namespace core {

// The skin folder the tool keeps the game's files in, "Original (2)" … for a
// second game folder, or when a folder of that name isn't the tool's: the
// marker file inside tells, and names the game's car folder it belongs to.
inline constexpr char kOriginalFolder[] = "Original";
inline constexpr char kOriginalMarkerFile[] = ".glarv-original";
inline constexpr char kOriginalReadmeFile[] = "README.txt";
// A game file that differs from the one kept already, and that nothing says
// is newer, goes into "Also kept/1", "Also kept/2" …, and so does a kept copy
// when a newer original takes its place: installing the kept folder gives
// back the newest original, never these. Nothing kept is ever written over.
inline constexpr char kAlsoKeptFolder[] = "Also kept";
extern const char kOriginalReadme[];
// In the library's car folder while an install may be changing the game:
// the skin and the game's car folder, so that the next install knows that
// install's files for the tool's own when it ended before its record.
inline constexpr char kUnfinishedInstallFile[] = ".glarv-installing";

// The kept folder's README.txt: kOriginalReadme, then the game's car folder
// its files come from.
std::string originalReadme(const std::string& gameCarFolder);

// Why a game file couldn't be kept, in the words a player can act on.
enum class KeepFailure { ReadOnly, DiskFull, NameRefused, Other };
KeepFailure keepFailureOf(const std::error_code& code);

// The game files an install couldn't keep, and so didn't replace.
struct UnkeptFiles {
    std::vector<std::string> names;           // as the game folder spells them
    KeepFailure reason = KeepFailure::Other;  // of the first of them
    std::error_code error;                    // the system's, for the first of them
};

// The game car folder whose files the skin folder `skin` of `car` keeps, when
// it is a kept folder of the tool; empty when a former version made it and
// the record doesn't tell whose it is.
std::optional<std::string> keptFolderOwner(const std::string& car, const std::string& skin);

// One install's keeping: reads the record at the start, is told before and
// after each replacement, writes the record once at the end.
class OriginalKeeper {
public:
    OriginalKeeper(std::string car, std::string gameCarFolder, std::string skin);

    // Before `destination` (game file `file`) is replaced: keeps it in the
    // game folder's kept folder when it isn't the tool's own. False when it had
    // to be kept and couldn't be: it must not be replaced (unkept() tells).
    [[nodiscard]] bool beforeReplacing(const GameFile& file, const std::string& destination);
    // After the game file `file` was replaced by a file of `skin`, with the
    // stamps of that copy.
    void replaced(const GameFile& file, const std::string& skin, const platform::CopyStamps& stamps);
    // After the game file `file` at `destination` could not be replaced: a
    // copy kept of it just now by a hard link becomes a copy of its own, so
    // that no kept copy shares its bytes with a live game file.
    void notReplaced(const GameFile& file, const std::string& destination);
    // Writes the record when anything changed.
    void finish();

    const UnkeptFiles& unkept() const { return unkept_; }

private:
    enum class Verdict { Ours, NotOurs, Unknown };
    enum class KeepAs { New, OverTheKeptCopy, AlsoKept };
    // The unfinished-install file, written before the first game file is
    // judged and removed once the record names every file written.
    enum class Mark {
        NotWrittenYet,  // and none was there
        LeftBefore,     // not written yet, and an ended install's is there
        There,          // this install's, or when it couldn't be written the one left before
        None,           // it couldn't be written, and none was left before
    };
    // What the record must say that it didn't when it was read.
    enum class Changes {
        None,
        Entries,    // files adopted, forgotten or with new stamps: the record is written
        GameFiles,  // game files replaced too: it names this install the last one
    };

    [[nodiscard]] Verdict judge(const GameFile& file, const platform::FileStamp& now, const std::string& destination);
    [[nodiscard]] bool keep(const GameFile& file, const std::string& destination, KeepAs as);
    [[nodiscard]] std::error_code keepIn(const GameFile& file, const std::string& destination, KeepAs as);
    [[nodiscard]] bool sameAsALibraryFile(const GameFile& file, const std::string& destination,
                                          const platform::FileStamp& now);
    [[nodiscard]] bool sameAsAKeptCopy(const GameFile& file, const std::string& destination,
                                       const platform::FileStamp& now);
    // This game folder's kept folders, found on first need.
    const std::vector<std::string>& keptFolders();
    // The one to write into: the first that takes a write, or a new one.
    [[nodiscard]] std::error_code writableKeptFolder(std::string& folder);
    [[nodiscard]] std::error_code makeKeptFolder(std::string& folder);
    // Whether a marker that names no game folder (the former version's) is
    // this one's: the record's first game folder's, or with no record the
    // first one's that looks for it.
    [[nodiscard]] bool emptyMarkerIsMine() const;
    std::string firstKeptCopy(const GameFile& file, std::string* inFolder = nullptr);
    std::string inAlsoKept(const std::string& folder, const GameFile& file, const std::string& path);
    [[nodiscard]] std::error_code alsoKeptPath(const std::string& folder, const GameFile& file, std::string& path);
    void adoptFilesOfAnUnfinishedInstall();
    void markInstalling();
    void changed(Changes what) { changes_ = std::max(changes_, what); }
    [[nodiscard]] bool writeTheRecord();

    std::string car_;
    std::string gameCarFolder_;
    std::string skin_;
    InstallRecord record_;  // every game folder's, written back whole
    const bool hadRecord_;  // of any game folder, when the install began
    std::map<GameFile, WrittenFile> files_;
    std::optional<std::vector<std::string>> keptFolders_;
    std::optional<std::error_code> writable_;  // once tried: its answer
    std::string writableFolder_;
    UnkeptFiles unkept_;
    // The last file kept, until the game file is replaced.
    struct LastKept {
        GameFile file;
        std::string kept;
        platform::KeptBy by = platform::KeptBy::Copy;
        std::string older;  // the copy it took the place of, now in Also kept
    };
    std::optional<LastKept> lastKept_;
    Mark mark_ = Mark::NotWrittenYet;
    Changes changes_ = Changes::None;
};

}  // namespace core
