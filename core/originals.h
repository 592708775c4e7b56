// The game's own files, kept before an install replaces them: a skin folder
// of the car, "Original", holds them, and installing it gives them back. A
// record per car, in the library (core/install_record.h), says what the tool
// itself wrote into the game, so that only files that didn't come from the
// tool are kept.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "core/install_record.h"
#include "platform/fs.h"

namespace core {

// The skin folder the tool keeps the game's files in, "Original (2)" … when a
// folder of that name isn't the tool's; the marker file inside tells.
inline constexpr char kOriginalFolder[] = "Original";
inline constexpr char kOriginalMarkerFile[] = ".glarv-original";
inline constexpr char kOriginalReadmeFile[] = "README.txt";
extern const char kOriginalReadme[];
// In the library's car folder while an install may be changing the game:
// the skin and the game's car folder, so that the next install knows that
// install's files for the tool's own when it ended before its record.
inline constexpr char kUnfinishedInstallFile[] = ".glarv-installing";

// One install's keeping: reads the record at the start, is told before and
// after each replacement, writes the record once at the end.
class OriginalKeeper {
public:
    OriginalKeeper(std::string car, std::string gameCarFolder, std::string skin);

    // Before `destination` (game file `name`) is replaced: keeps it in the
    // tool's Original folder when it isn't the tool's own. False when it had to
    // be kept and couldn't be: it must not be replaced.
    [[nodiscard]] bool beforeReplacing(bool texture, const std::string& name, const std::string& destination);
    // After the game file `name` was replaced by a file of `skin`, with the
    // stamps of that copy.
    void replaced(bool texture, const std::string& name, const std::string& skin, const platform::CopyStamps& stamps);
    // Writes the record when anything changed.
    void finish();

private:
    using Key = std::pair<bool, std::string>;
    enum class Verdict { Ours, NotOurs, Unknown };

    [[nodiscard]] Verdict judge(const Key& key, const platform::FileStamp& now, const std::string& destination);
    [[nodiscard]] bool keep(const Key& key, const std::string& destination, bool replacingKept);
    [[nodiscard]] bool sameAsALibraryFile(const Key& key, const std::string& destination,
                                          const platform::FileStamp& now);
    // The tool's Original folder, made on first need; empty when none exists (yet).
    std::string keptFolder(bool create);
    std::string keptPath(const std::string& folder, const Key& key, bool createTextures);
    void adoptFilesOfAnUnfinishedInstall();
    void markInstalling();
    [[nodiscard]] bool writeTheRecord();

    std::string car_;
    std::string gameCarFolder_;
    std::string skin_;
    std::string lastSkin_;
    std::int64_t lastInstalled_ = 0;
    std::map<Key, WrittenFile> files_;
    std::string originalFolder_;  // found or made in this install
    bool looked_ = false;
    bool changed_ = false;
    bool wroteAny_ = false;
    bool marked_ = false;  // the unfinished-install file is there, ours or left by a crash
    bool markedThisInstall_ = false;
};

}  // namespace core
