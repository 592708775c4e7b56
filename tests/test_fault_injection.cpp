// Faults injected wherever the tool writes: the settings save and the install,
// under a full disk at every byte boundary that matters, in a folder it may not
// write, from a source that vanishes or can't be read, onto a read-only
// destination. After each fault every file is its old self or its new self
// byte for byte, no temporary file is left, and the user is told what the rules
// say. Each test prints how many faults it injected and how many left a
// damaged or stray file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/RandomBytes.h"
#include "tests/support/RunInChild.h"
#include "tests/support/Portable.h"
#include "tests/support/StrayFiles.h"
#include "tests/support/TempTree.h"
#include "core/shared/failure.h"
#include "core/install/installer.h"
#include "platform/fs.h"
#include "core/shared/settings.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempTree;

namespace {

constexpr const char* kFullDiskReason = "a full disk is simulated with RLIMIT_FSIZE in a forked child";
constexpr const char* kUnprivilegedReason = "needs a forked child that drops its privileges";

void put(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every regular file under `folder` whose path (relative to it, with '/')
// isn't one of `expected`: a temporary file left behind. Removes them, so that
// the next fault point is counted on its own.
using testsupport::strayFiles;

// Counts of one test's faults, printed with its output and kept as properties
// of its XML report.
class Tally {
public:
    explicit Tally(std::string what) : what_(std::move(what)) {}

    // One injected fault: whether any file it touched was neither old nor new,
    // and the temporary files it left.
    void add(bool damaged, std::size_t leftovers) {
        ++points_;
        damaged_ += damaged ? 1 : 0;
        leftovers_ += static_cast<int>(leftovers);
    }

    ~Tally() {
        std::cout << "[ faults   ] " << what_ << ": " << points_ << " injected, " << damaged_
                  << " left a damaged file, " << leftovers_ << " temporary files left\n";
        ::testing::Test::RecordProperty("faults_injected", points_);
        ::testing::Test::RecordProperty("damaged_files", damaged_);
        ::testing::Test::RecordProperty("temporary_files_left", leftovers_);
        EXPECT_EQ(damaged_, 0) << what_;
        EXPECT_EQ(leftovers_, 0) << what_;
    }

private:
    std::string what_;
    int points_ = 0;
    int damaged_ = 0;
    int leftovers_ = 0;
};

// ---------------------------------------------------------------- settings

// What the user is told for each code the save may fail with.
const std::map<int, std::string> kIoTexts = {{platform::error::kAccessDenied, "File access denied"},
                                             {platform::error::kDiskFull, "Disk full"}};
constexpr int kWrongText = 250;
constexpr int kOtherFailure = 251;

// Runs the save and returns 0, the IoError's code when its text is the one the
// user must see, or kWrongText / kOtherFailure.
int saveAndReport(const core::GameDirRecord& record, const std::string& path) {
    try {
        core::saveSettings(record, path);
        return 0;
    } catch (const core::IoError& e) {
        const auto text = kIoTexts.find(e.code());
        return text != kIoTexts.end() && text->second == e.what() ? e.code() : kWrongText;
    } catch (...) {
        return kOtherFailure;
    }
}

struct OldSettings {
    const char* what;
    std::optional<std::string> bytes;  // none: no settings.dat yet
};

// The old file's record and the new one differ in every byte.
std::string oldRecord() {
    std::string bytes(core::kRecordSize, 'x');
    bytes[0] = 9;
    bytes.replace(1, 9, "D:\\Racing");
    return bytes;
}

core::GameDirRecord newRecord() {
    core::GameDirRecord record;
    record.assign(std::string(60, 'n'));
    return record;
}

std::string bytesOf(const core::GameDirRecord& record) {
    return std::string(reinterpret_cast<const char*>(record.bytes.data()), record.bytes.size());
}

const std::vector<OldSettings> kOldSettings = {
    {"no file", std::nullopt},
    {"one record", oldRecord()},
    {"longer than a record", oldRecord() + std::string(49, 'z')},
};

class SettingsFaults : public ::testing::Test {
protected:
    TempTree tree;
    const core::GameDirRecord record = newRecord();

    // Checks the folder after a save that returned `code` (`expected`), and
    // adds the fault to `tally`.
    void check(Tally& tally, const fs::path& folder, const OldSettings& old, int code, int expected,
               const std::string& where) {
        const fs::path path = folder / core::kSettingsFile;
        const std::optional<std::string> now = fs::exists(path) ? std::optional(readFile(path)) : std::nullopt;
        const std::optional<std::string> fresh = bytesOf(record);
        const bool damaged = now != old.bytes && now != fresh;
        const auto stray = strayFiles(folder, {core::kSettingsFile});
        tally.add(damaged, stray.size());

        EXPECT_EQ(code, expected) << where;
        EXPECT_EQ(now, code == 0 ? fresh : old.bytes) << where;
        EXPECT_TRUE(stray.empty()) << where << ": " << stray.front();
    }
};

TEST_F(SettingsFaults, FullDiskAtEveryRecordBoundaryKeepsTheOldRecordOrWritesTheNew) {
    SKIP_ON_WINDOWS(kFullDiskReason);
    Tally tally("settings save, full disk");
    int n = 0;
    for (const auto& old : kOldSettings) {
        for (const std::uint64_t limit : {0, 1, 50, 100, 101, 102, 4096}) {
            const fs::path folder = tree.folder("case" + std::to_string(n++));
            const std::string path = (folder / core::kSettingsFile).string();
            if (old.bytes) put(path, *old.bytes);
            const int code = testsupport::runWithFileSizeLimit(limit, [&] { return saveAndReport(record, path); });
            check(tally, folder, old, code, limit >= core::kRecordSize ? 0 : platform::error::kDiskFull,
                  std::string(old.what) + ", limit " + std::to_string(limit));
        }
    }
}

TEST_F(SettingsFaults, UnwritableFolderReadOnlyFileOrFolderInTheWayIsAccessDenied) {
    SKIP_ON_WINDOWS(kUnprivilegedReason);
    Tally tally("settings save, access denied");
    fs::permissions(tree.root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    const auto readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const auto searchable = readable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    int n = 0;
    for (const auto& old : kOldSettings) {
        // No write bit on the folder, and an unprivileged child can't override that.
        const fs::path folder = tree.folder("folder" + std::to_string(n++));
        const std::string path = (folder / core::kSettingsFile).string();
        if (old.bytes) put(path, *old.bytes);
        fs::permissions(folder, searchable);
        const int code = testsupport::runUnprivileged([&] { return saveAndReport(record, path); });
        fs::permissions(folder, fs::perms::owner_all | searchable);
        check(tally, folder, old, code, platform::error::kAccessDenied, std::string("unwritable folder, ") + old.what);
    }
    for (const auto& old : kOldSettings) {
        if (!old.bytes) continue;
        // A file without any write bit: refused even for root, as on Windows.
        const fs::path folder = tree.folder("readonly" + std::to_string(n++));
        const std::string path = (folder / core::kSettingsFile).string();
        put(path, *old.bytes);
        fs::permissions(path, readable);
        check(tally, folder, old, saveAndReport(record, path), platform::error::kAccessDenied,
              std::string("read-only file, ") + old.what);
        fs::permissions(path, readable | fs::perms::owner_write);
    }
    // A folder where the file should be.
    const fs::path folder = tree.folder("inTheWay");
    tree.folder("inTheWay/settings.dat");
    EXPECT_EQ(saveAndReport(record, (folder / core::kSettingsFile).string()), platform::error::kAccessDenied);
    tally.add(!fs::is_directory(folder / core::kSettingsFile), strayFiles(folder, {}).size());
}

// ---------------------------------------------------------------- install

// The skin under test and the game's older copies of its files.
struct SkinFile {
    std::string name;
    bool texture;
    std::size_t newSize;
    std::size_t oldSize;
};

// Sizes chosen around the copy's block boundaries: empty, under one page, and
// over three 64 KiB blocks (not a multiple of 4 KiB). The old copies differ in
// size both ways, so a cut-short or overlong file shows.
const std::vector<SkinFile> kSkin = {
    {"car.ini", false, 300, 120},
    {"empty.dds", true, 0, 64},
    {"small.dds", true, 5000, 1000},
    {"big.dds", true, 3 * 65536 + 2 * 4096 + 123, 250000},
};

std::string relativeInGame(const SkinFile& f) { return f.texture ? "textures/" + f.name : f.name; }

// An install's outcome for each skin file, in kSkin's order: 'C' copied,
// 'E' error, '-' no line; or a text saying what went wrong with the lines.
// The whole outcome fits an exit code: bit 2i for "Copied", 2i+1 for "Error".
constexpr int kBadLines = 254;
constexpr int kFailed = 255;

int encodeLines(const std::vector<std::string>& lines) {
    int code = 0;
    bool texturesBegan = false;
    for (const auto& line : lines) {
        const bool copied = line.rfind("Copied ", 0) == 0;
        if (!copied && line.rfind("Error ", 0) != 0) return kBadLines;
        const std::string name = line.substr(copied ? 7 : 6);
        const auto it = std::find_if(kSkin.begin(), kSkin.end(), [&](const SkinFile& f) { return f.name == name; });
        if (it == kSkin.end()) return kBadLines;
        // Every .ini line comes before every texture line.
        if (texturesBegan && !it->texture) return kBadLines;
        texturesBegan = it->texture;
        const int bits = 3 << (2 * (it - kSkin.begin()));
        if (code & bits) return kBadLines;  // a second line for one file
        code |= (copied ? 1 : 2) << (2 * (it - kSkin.begin()));
    }
    return code;
}

std::string describe(int code) {
    if (code == kBadLines) return "lines out of order, repeated or malformed";
    if (code == kFailed) return "the install failed";
    if (code < 0) return "the child died";
    std::string text;
    for (std::size_t i = 0; i < kSkin.size(); ++i) {
        const int state = (code >> (2 * i)) & 3;
        text += kSkin[i].name + (state == 1 ? ":Copied " : state == 2 ? ":Error " : ":none ");
    }
    return text;
}

// Lines expected when exactly the files `copies` picks are copied.
template <typename Pick>
int expectedCode(Pick copies) {
    int code = 0;
    for (std::size_t i = 0; i < kSkin.size(); ++i) code |= (copies(kSkin[i]) ? 1 : 2) << (2 * i);
    return code;
}

// `code` with no line at all for `name`.
int withoutLine(int code, const std::string& name) {
    const auto it = std::find_if(kSkin.begin(), kSkin.end(), [&](const SkinFile& f) { return f.name == name; });
    return code & ~(3 << (2 * (it - kSkin.begin())));
}

class InstallFaults : public ::testing::Test {
protected:
    TempTree tree;
    std::string gameDir;
    fs::path carFolder;

    void SetUp() override {
        gameDir = tree.folder("game").string();
        carFolder = tree.folder("game/Cars/car/textures").parent_path();
        for (std::size_t i = 0; i < kSkin.size(); ++i) {
            tree.file("lib/car/red/" + relativeInGame(kSkin[i]), newBytes(kSkin[i]));
        }
        tree.enter();
        fs::current_path(tree / "lib");
    }

    static std::string newBytes(const SkinFile& f) { return testsupport::randomBytes(f.newSize, 1000 + f.newSize); }
    static std::string oldBytes(const SkinFile& f) { return testsupport::randomBytes(f.oldSize, 2000 + f.oldSize); }

    // Puts the game's old copies in place, or removes them.
    void resetGame(bool withOldFiles) {
        for (const auto& f : kSkin) {
            const fs::path path = carFolder / relativeInGame(f);
            std::error_code ec;
            fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
            fs::remove(path, ec);
            if (withOldFiles) tree.file(("game/Cars/car/" + relativeInGame(f)), oldBytes(f));
        }
    }

    int install(const core::LineSink& extra = {}) {
        std::vector<std::string> lines;
        try {
            core::installSkin(gameDir, "car", "red", [&](const std::string& line) {
                lines.push_back(line);
                if (extra) extra(line);
            });
        } catch (...) {
            return kFailed;
        }
        return encodeLines(lines);
    }

    // Checks the game after an install that gave `code`: each file is the new
    // one when its line says "Copied", otherwise the old one (or still absent).
    void check(Tally& tally, int code, int expected, bool hadOldFiles, const std::string& where) {
        bool damaged = false;
        std::set<std::string> known;
        for (std::size_t i = 0; i < kSkin.size(); ++i) {
            const auto& f = kSkin[i];
            known.insert(relativeInGame(f));
            const fs::path path = carFolder / relativeInGame(f);
            const std::optional<std::string> now = fs::exists(path) ? std::optional(readFile(path)) : std::nullopt;
            const std::optional<std::string> old = hadOldFiles ? std::optional(oldBytes(f)) : std::nullopt;
            const std::optional<std::string> fresh = newBytes(f);
            damaged = damaged || (now != old && now != fresh);
            const bool copied = code >= 0 && code < kBadLines && ((code >> (2 * i)) & 3) == 1;
            EXPECT_TRUE(now == (copied ? fresh : old))
                << where << ": " << f.name << " is " << (now ? std::to_string(now->size()) + " bytes" : "missing")
                << " and neither what its line says nor whole";
        }
        const auto stray = strayFiles(carFolder, known);
        tally.add(damaged, stray.size());
        EXPECT_EQ(describe(code), describe(expected)) << where;
        EXPECT_TRUE(stray.empty()) << where << ": " << stray.front();
    }
};

// 0 and 1; every 4 KiB boundary up to the 64 KiB block beyond the largest
// file, with one byte either side of each 64 KiB one; one byte either side of
// each file's size.
std::vector<std::uint64_t> fullDiskLimits() {
    std::set<std::uint64_t> limits = {0, 1};
    const std::size_t largest =
        std::max_element(kSkin.begin(), kSkin.end(), [](auto& a, auto& b) { return a.newSize < b.newSize; })->newSize;
    const std::size_t end = (largest / 65536 + 2) * 65536;
    for (std::size_t at = 4096; at <= end; at += 4096) {
        limits.insert(at);
        if (at % 65536 == 0) limits.insert({at - 1, at + 1});
    }
    for (const auto& f : kSkin) {
        if (f.newSize > 0) limits.insert(f.newSize - 1);
        limits.insert({f.newSize, f.newSize + 1});
    }
    return {limits.begin(), limits.end()};
}

TEST_F(InstallFaults, FullDiskAtEveryBlockBoundaryLeavesEachFileOldOrNew) {
    SKIP_ON_WINDOWS(kFullDiskReason);
    Tally tally("install, full disk");
    for (const bool withOldFiles : {true, false}) {
        for (const std::uint64_t limit : fullDiskLimits()) {
            resetGame(withOldFiles);
            const int code = testsupport::runWithFileSizeLimit(limit, [&] { return install(); });
            check(tally, code, expectedCode([&](const SkinFile& f) { return f.newSize <= limit; }), withOldFiles,
                  std::string(withOldFiles ? "over old files" : "into an empty car folder") + ", limit " +
                      std::to_string(limit));
        }
    }
}

TEST_F(InstallFaults, ReplaceFileReportsDiskFullAndKeepsTheOldFile) {
    SKIP_ON_WINDOWS(kFullDiskReason);
    Tally tally("replaceFile, full disk");
    const SkinFile& big = kSkin.back();
    const std::string source = (tree / "lib/car/red/textures/big.dds").string();
    const std::string destination = (carFolder / "textures/big.dds").string();
    for (const std::uint64_t limit : fullDiskLimits()) {
        resetGame(true);
        const int code = testsupport::runWithFileSizeLimit(
            limit, [&] { return platform::replaceFile(source, destination).value(); });
        const std::string now = readFile(destination);
        const auto stray =
            strayFiles(carFolder, {"car.ini", "textures/empty.dds", "textures/small.dds", "textures/big.dds"});
        tally.add(now != oldBytes(big) && now != newBytes(big), stray.size());
        EXPECT_EQ(code, limit >= big.newSize ? 0 : platform::error::kDiskFull) << "limit " << limit;
        EXPECT_TRUE(now == (code == 0 ? newBytes(big) : oldBytes(big))) << "limit " << limit;
    }
}

TEST_F(InstallFaults, UnwritableFoldersGiveErrorLinesAndTouchNothing) {
    SKIP_ON_WINDOWS(kUnprivilegedReason);
    Tally tally("install, unwritable folders");
    // The unprivileged child may read everything and write every folder but
    // the locked ones.
    const auto open = fs::perms::all;
    const auto closed = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(tree.root(), open);
    for (auto it = fs::recursive_directory_iterator(tree.root()); it != fs::recursive_directory_iterator(); ++it) {
        fs::permissions(it->path(), it->is_directory() ? open
                                                       : fs::perms::owner_read | fs::perms::owner_write |
                                                             fs::perms::group_read | fs::perms::others_read);
    }
    struct Case {
        const char* what;
        std::vector<std::string> lockedFolders;  // under the game's car folder
        bool iniCopied;
        bool texturesCopied;
    };
    const Case cases[] = {
        {"car folder and its textures folder", {"", "textures"}, false, false},
        {"car folder only", {""}, false, true},
        {"textures folder only", {"textures"}, true, false},
    };
    for (const auto& c : cases) {
        for (const bool withOldFiles : {true, false}) {
            resetGame(withOldFiles);
            // The old files are everyone's to write: only the folders' locks decide.
            for (const auto& file : testsupport::filesUnder(carFolder)) fs::permissions(carFolder / file, open);
            for (const auto& folder : c.lockedFolders) fs::permissions(carFolder / folder, closed);
            const int code = testsupport::runUnprivileged([&] { return install(); });
            for (const auto& folder : c.lockedFolders) fs::permissions(carFolder / folder, open);
            check(tally, code,
                  expectedCode([&](const SkinFile& f) { return f.texture ? c.texturesCopied : c.iniCopied; }),
                  withOldFiles, std::string(c.what) + (withOldFiles ? ", over old files" : ", no old files"));
        }
    }
}

TEST_F(InstallFaults, SourceThatVanishesBeforeItsCopyIsAnErrorLine) {
    Tally tally("install, vanishing source");
    // The walk's own order, which the install follows: .ini files, then textures.
    std::vector<std::string> order;
    std::vector<platform::DirEntry> entries;
    ASSERT_EQ(platform::walk(platform::join("car", "red"), "*.ini", platform::Mask::Directories, entries),
              std::error_code());
    for (const auto& e : entries) order.push_back("car/red/" + e.name);
    ASSERT_EQ(platform::walk(platform::join(platform::join("car", "red"), "textures"), "*.dds",
                             platform::Mask::Directories, entries),
              std::error_code());
    for (const auto& e : entries) order.push_back("car/red/textures/" + e.name);
    ASSERT_EQ(order.size(), kSkin.size());
    // Each file but the first goes when the line before it arrives. Within a
    // pass the walk has listed it by then, so its copy fails; the first file of
    // the textures pass goes before that pass's walk, which then never lists it.
    const auto firstTexture = static_cast<std::size_t>(
        std::count_if(kSkin.begin(), kSkin.end(), [](const SkinFile& f) { return !f.texture; }));
    for (std::size_t k = 1; k < order.size(); ++k) {
        resetGame(true);
        const std::string vanishing = order[k];
        const std::string content = readFile(tree / "lib" / vanishing);
        std::size_t seen = 0;
        const int code = install([&](const std::string&) {
            if (++seen == k) fs::remove(vanishing);
        });
        tree.file("lib/" + vanishing, content);
        const std::string name = fs::path(vanishing).filename().string();
        int expected = expectedCode([&](const SkinFile& f) { return f.name != name; });
        if (k == firstTexture) expected = withoutLine(expected, name);
        check(tally, code, expected, true, "vanished: " + vanishing);
    }
}

TEST_F(InstallFaults, UnreadableSourceIsAnErrorLine) {
    SKIP_ON_WINDOWS(kUnprivilegedReason);
    Tally tally("install, unreadable source");
    fs::permissions(tree.root(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    for (auto it = fs::recursive_directory_iterator(tree.root()); it != fs::recursive_directory_iterator(); ++it) {
        fs::permissions(it->path(), it->is_directory()
                                        ? fs::perms::all
                                        : fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    }
    for (const auto& unreadable : kSkin) {
        resetGame(true);
        for (const auto& f : kSkin) fs::permissions(carFolder / relativeInGame(f), fs::perms::all);
        const fs::path source = tree / "lib/car/red" / relativeInGame(unreadable);
        fs::permissions(source, fs::perms::owner_write);
        const int code = testsupport::runUnprivileged([&] { return install(); });
        fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
        check(tally, code, expectedCode([&](const SkinFile& f) { return f.name != unreadable.name; }), true,
              "unreadable: " + unreadable.name);
    }
}

TEST_F(InstallFaults, ReadOnlyDestinationOrAFolderInTheWayIsNotReplaced) {
    if (const std::string why = testsupport::readOnlyIgnoredReason(); !why.empty()) GTEST_SKIP() << why;
    Tally tally("install, read-only destination");
    for (const auto& locked : kSkin) {
        resetGame(true);
        const fs::path path = carFolder / relativeInGame(locked);
        fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        const int code = install();
        check(tally, code, expectedCode([&](const SkinFile& f) { return f.name != locked.name; }), true,
              "read-only: " + locked.name);
    }
    // A folder of the file's name where it should go: left as it is.
    resetGame(true);
    fs::remove(carFolder / "textures/small.dds");
    tree.folder("game/Cars/car/textures/small.dds");
    const int code = install();
    EXPECT_EQ(describe(code), describe(expectedCode([](const SkinFile& f) { return f.name != "small.dds"; })));
    tally.add(!fs::is_directory(carFolder / "textures/small.dds") || !fs::is_empty(carFolder / "textures/small.dds"),
              strayFiles(carFolder, {"car.ini", "textures/empty.dds", "textures/big.dds"}).size());
}

}  // namespace
