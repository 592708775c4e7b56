// Faults injected at every change an import makes to the library: each new
// folder, each file created, written and closed, each rename into place,
// each removal. A scenario is imported once for each change, the change
// numbered N failing, for N = 1, 2 … until an import runs through with no
// fault. After each run the car folder holds what it held before, and skins
// whole byte for byte, nothing half made; a temporary folder is left only
// when its own removal failed, and then the skin list passes over it and the
// next import removes it; the lines claim nothing that didn't happen. Also a
// full disk, at every size that matters, in a child process.
#include <gtest/gtest.h>

#include <chrono>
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

#include "core/import/import.h"
#include "core/import/import_failure.h"
#include "core/import/import_writer.h"
#include "core/shared/library.h"
#include "platform/fs.h"
#include "tests/support/RandomBytes.h"
#include "tests/support/CaseName.h"
#include "tests/support/RunInChild.h"
#include "tests/support/Portable.h"
#include "tests/support/TempTree.h"
#include "tools/ArchiveWriter.h"
#include "tools/Rar5Writer.h"

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Status = core::ImportResult::Status;
using Tree = std::map<std::string, std::string>;  // path in the car folder -> bytes; a folder ends in "/"

namespace {

constexpr const char* kFolder = "/";

struct SkinFile {
    std::string path;  // in the skin folder
    std::size_t size;
};

// Two skins of a pack; sizes around the 64 KiB blocks the reader and the
// copy go in, and an empty file.
const std::map<std::string, std::vector<SkinFile>> kSkins = {
    {"red",
     {{"car.ini", 300}, {"textures/body.dds", 5000}, {"textures/big.dds", 3 * 65536 + 123}, {"screen.jpg", 2000}}},
    {"blue", {{"car.ini", 100}, {"empty.ini", 0}, {"textures/body.dds", 70000}}},
};
const std::vector<std::string> kPackOrder = {"red", "blue"};

std::string bytesOf(const std::string& skin, const SkinFile& f) {
    return testsupport::randomBytes(f.size, static_cast<unsigned>(std::hash<std::string>{}(skin + "/" + f.path)));
}

// The skin folder `skin` makes, under the name `folder`.
Tree skinTree(const std::string& skin, const std::string& folder) {
    Tree tree{{folder + "/", kFolder}, {folder + "/textures/", kFolder}};
    for (const auto& f : kSkins.at(skin)) tree[folder + "/" + f.path] = bytesOf(skin, f);
    return tree;
}

Tree operator+(Tree a, const Tree& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// Everything under `root`, folders with a trailing "/".
Tree treeOf(const fs::path& root) {
    Tree tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = it->path().lexically_relative(root).generic_string();
        if (it->is_directory()) tree[relative + "/"] = kFolder;
        else tree[relative] = testsupport::readFile(it->path());
    }
    return tree;
}

// The part of `tree` under the top folder `name`.
Tree subtree(const Tree& tree, const std::string& name) {
    Tree part;
    for (const auto& [path, bytes] : tree) {
        if (path.starts_with(name + "/")) part[path] = bytes;
    }
    return part;
}

enum class Format { ZipDeflated, SevenZip, Rar5 };

void writePack(const fs::path& archive, Format format) {
    if (format == Format::Rar5) {
        std::vector<fixtures::Rar5Entry> entries;
        for (const auto& skin : kPackOrder) {
            for (const auto& f : kSkins.at(skin))
                entries.push_back({"pack/" + skin + "/" + f.path, bytesOf(skin, f), false, {}, {}});
        }
        entries.push_back({"pack/readme.txt", "read me", false, {}, {}});
        const std::string bytes = fixtures::rar5Archive(entries);
        std::ofstream(archive, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return;
    }
    std::vector<fixtures::ArchiveItem> items;
    for (const auto& skin : kPackOrder) {
        for (const auto& f : kSkins.at(skin)) items.push_back({"pack/" + skin + "/" + f.path, bytesOf(skin, f)});
    }
    items.push_back({"pack/readme.txt", "read me"});
    fixtures::writeArchive(
        archive, format == Format::SevenZip ? fixtures::ArchiveFormat::SevenZip : fixtures::ArchiveFormat::ZipDeflated,
        items);
}

// --- The failing file system ----------------------------------------------------

enum class Step { NewFolder, CreateFile, Write, Close, Rename, Remove };

constexpr const char* kStepNames[] = {"new folder", "create", "write", "close", "rename", "remove"};

// The platform's changes, but the one numbered `failAt` (from 1) fails: a
// write, a new file or folder with a full disk, a rename or a removal denied.
class FailingFiles : public core::ImportFiles {
public:
    explicit FailingFiles(int failAt) : failAt_(failAt) {}
    // Counting only the calls of one step.
    FailingFiles(int failAt, Step only) : failAt_(failAt), only_(only) {}

    int calls = 0;
    bool failed = false;
    Step failedStep = Step::Write;

    std::error_code makeTemporaryFolder(const std::string& parent, std::string& path) override {
        if (const auto err = fault(Step::NewFolder)) return err;
        return ImportFiles::makeTemporaryFolder(parent, path);
    }
    std::error_code makeFolder(const std::string& path) override {
        if (const auto err = fault(Step::NewFolder)) return err;
        return ImportFiles::makeFolder(path);
    }
    std::error_code createFile(platform::File& file, const std::string& path) override {
        if (const auto err = fault(Step::CreateFile)) return err;
        return ImportFiles::createFile(file, path);
    }
    std::error_code write(platform::File& file, const void* data, std::size_t size) override {
        if (const auto err = fault(Step::Write)) return err;
        return ImportFiles::write(file, data, size);
    }
    std::error_code close(platform::File& file) override {
        if (const auto err = fault(Step::Close)) return err;
        return ImportFiles::close(file);
    }
    std::error_code renameFolder(const std::string& from, const std::string& to) override {
        if (const auto err = fault(Step::Rename)) return err;
        return ImportFiles::renameFolder(from, to);
    }
    std::error_code removeFile(const std::string& path) override {
        if (const auto err = fault(Step::Remove)) return err;
        return ImportFiles::removeFile(path);
    }
    std::error_code removeEmptyFolder(const std::string& path) override {
        if (const auto err = fault(Step::Remove)) return err;
        return ImportFiles::removeEmptyFolder(path);
    }

private:
    std::error_code fault(Step step) {
        if (only_ && step != *only_) return {};
        if (++calls != failAt_) return {};
        failed = true;
        failedStep = step;
        return step == Step::Rename || step == Step::Remove ? platform::error::kAccessDenied
                                                            : platform::error::kDiskFull;
    }
    int failAt_;
    std::optional<Step> only_;
};

// --- The scenarios ----------------------------------------------------------------

struct Scenario {
    const char* what;
    Format format;
    Tree before;  // in the car folder besides its old skin
    Lines lines;  // without a fault; "Imported gt3/x" with "/" for the platform's separator
    Tree made;    // in the car folder afterwards, without a fault
};

void PrintTo(const Scenario& s, std::ostream* out) { *out << s.what; }

const Tree kOldSkin = {{"old_skin/", kFolder}, {"old_skin/car.ini", "old"}};

// "blue" is taken by another skin, and red is there already byte for byte.
const Tree kAgain = skinTree("red", "red") + Tree{{"blue/", kFolder}, {"blue/car.ini", "another blue"}};

const Scenario kScenarios[] = {
    {"a pack into its car zip",
     Format::ZipDeflated,
     {},
     {"Imported gt3/red", "Imported gt3/blue"},
     skinTree("red", "red") + skinTree("blue", "blue")},
    {"a pack into its car 7z",
     Format::SevenZip,
     {},
     {"Imported gt3/red", "Imported gt3/blue"},
     skinTree("red", "red") + skinTree("blue", "blue")},
    {"a pack into its car rar5",
     Format::Rar5,
     {},
     {"Imported gt3/red", "Imported gt3/blue"},
     skinTree("red", "red") + skinTree("blue", "blue")},
    {"a pack again, one skin there and one name taken",
     Format::ZipDeflated,
     kAgain,
     {"Already in the library gt3/red", "Imported gt3/blue (2)"},
     skinTree("blue", "blue (2)")},
};

std::string withSeparator(std::string line) {
    if (const auto at = line.find("gt3/"); at != std::string::npos) line[at + 3] = platform::kSeparator;
    return line;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class ImportFaults : public ::testing::TestWithParam<Scenario> {
protected:
    testsupport::TempTree tree;
    fs::path car = tree.folder("lib/gt3");
    fs::path archive = tree.folder("downloads") / "pack.zip";

    void SetUp() override { writePack(archive, GetParam().format); }

    void resetCar() {
        fs::remove_all(car);
        fs::create_directories(car);
        for (const auto& [path, bytes] : kOldSkin + GetParam().before) {
            if (bytes == kFolder) fs::create_directories(car / path);
            else tree.file("lib/gt3/" + path, bytes);
        }
    }

    core::ImportResult import(FailingFiles& files, Lines& lines) {
        core::ImportControl control;
        control.files = &files;
        return core::importArchive(
            archive.string(), (tree / "lib").string(), "gt3", [&](const std::string& line) { lines.push_back(line); },
            {}, control);
    }
};

// Which skin, in the order of kPackOrder, a made folder's name is of.
std::string skinOf(const std::string& folder) { return startsWith(folder, "red") ? "red" : "blue"; }

TEST_P(ImportFaults, EveryChangeFailingLeavesSkinsWholeOrAbsentAndTellsNoUntruth) {
    const Scenario& s = GetParam();
    Lines expectedLines;
    for (const auto& line : s.lines) expectedLines.push_back(withSeparator(line));
    const Tree before = kOldSkin + s.before;
    std::map<Step, int> visited;
    int points = 0;
    for (int n = 1;; ++n) {
        const std::string where = "change " + std::to_string(n);
        resetCar();
        FailingFiles files(n);
        Lines lines;
        const auto result = import(files, lines);
        const Tree after = treeOf(car);

        if (!files.failed) {
            // Past the last change: the import as it is without faults.
            EXPECT_EQ(lines, expectedLines);
            EXPECT_EQ(result.status, Status::Imported);
            EXPECT_TRUE(result.whole);
            EXPECT_EQ(after, before + s.made);
            break;
        }
        ++points;
        ++visited[files.failedStep];
        const std::string step = kStepNames[static_cast<int>(files.failedStep)];
        SCOPED_TRACE(where + ", a failed " + step);

        // Every top folder of the car: one it had, as it was; a skin the
        // import made, whole; or a temporary folder whose removal failed.
        std::set<std::string> tops;
        for (const auto& [path, bytes] : after) tops.insert(path.substr(0, path.find('/')));
        std::vector<std::string> made, leftovers;
        for (const auto& skin : result.made) made.push_back(skin.skin);
        for (const auto& top : tops) {
            std::uint64_t process = 0;
            if (subtree(before, top) == subtree(after, top)) continue;
            if (platform::isTemporaryFolderName(top, process)) {
                leftovers.push_back(top);
                continue;
            }
            EXPECT_NE(std::find(made.begin(), made.end(), top), made.end()) << top << " made, but no line says so";
            EXPECT_EQ(subtree(after, top), skinTree(skinOf(top), top)) << top << " isn't whole";
        }
        for (const auto& [path, bytes] : before) EXPECT_EQ(after.count(path), 1u) << path << " went";

        // The lines: "Imported" for each skin made, in order, and it is there.
        Lines imported, already;
        for (const auto& line : lines) {
            if (startsWith(line, "Imported ")) imported.push_back(line.substr(9));
            if (startsWith(line, "Already in the library ")) already.push_back(line.substr(23));
        }
        ASSERT_EQ(imported.size(), result.made.size());
        for (std::size_t i = 0; i < imported.size(); ++i) {
            EXPECT_EQ(imported[i], platform::join("gt3", result.made[i].skin));
            EXPECT_EQ(subtree(after, result.made[i].skin), skinTree(skinOf(result.made[i].skin), result.made[i].skin));
        }
        for (const auto& skin : result.alreadyThere) {
            EXPECT_EQ(subtree(after, skin.skin), skinTree(skinOf(skin.skin), skin.skin)) << skin.skin;
        }
        EXPECT_EQ(already.size(), result.alreadyThere.size());

        switch (files.failedStep) {
        case Step::NewFolder:
        case Step::CreateFile:
        case Step::Write:
        case Step::Close:
            // A failure to write: the archive makes nothing, and its last line says why.
            EXPECT_EQ(result.status, Status::Failed);
            EXPECT_FALSE(result.whole);
            EXPECT_TRUE(result.made.empty());
            EXPECT_TRUE(result.alreadyThere.empty());
            ASSERT_FALSE(lines.empty());
            EXPECT_TRUE(startsWith(lines.back(), "Error ") && lines.back().ends_with(" (disk full)")) << lines.back();
            EXPECT_EQ(after, before);
            EXPECT_TRUE(leftovers.empty());
            break;
        case Step::Rename: {
            // That skin stays out, with the archive's error line in place of its own.
            EXPECT_FALSE(result.whole);
            const auto error = std::find(lines.begin(), lines.end(), "Error pack.zip (access denied)");
            ASSERT_NE(error, lines.end());
            const auto at = static_cast<std::size_t>(error - lines.begin());
            ASSERT_LT(at, expectedLines.size());
            Lines others = lines, expectedOthers = expectedLines;
            others.erase(others.begin() + static_cast<long>(at));
            EXPECT_TRUE(startsWith(expectedOthers[at], "Imported "));
            expectedOthers.erase(expectedOthers.begin() + static_cast<long>(at));
            EXPECT_EQ(others, expectedOthers);
            EXPECT_TRUE(leftovers.empty());
            break;
        }
        case Step::Remove:
            // Nothing else is any different; the temporary folder may stay.
            EXPECT_EQ(lines, expectedLines);
            EXPECT_EQ(result.status, Status::Imported);
            EXPECT_TRUE(result.whole);
            EXPECT_LE(leftovers.size(), 1u);
            break;
        }
        if (!leftovers.empty()) {
            // The skin list passes over it, and once its process has ended
            // and an hour passed the next import into the car removes it.
            const auto skins = core::skinFolders(car.string());
            EXPECT_EQ(std::find(skins.begin(), skins.end(), leftovers.front()), skins.end());
            const std::string mark = leftovers.front().substr(0, leftovers.front().find("glarvimp-") + 9);
            const std::string ended = mark + std::to_string(testsupport::endedProcessId()) +
                                      leftovers.front().substr(leftovers.front().rfind('-'));
            fs::rename(car / leftovers.front(), car / ended);
            testsupport::makeOld(car / ended, std::chrono::hours(2));
            FailingFiles none(0);
            Lines again;
            import(none, again);
            EXPECT_FALSE(fs::exists(car / ended)) << "the next import left " << ended;
        }
    }
    std::string counts;
    for (const auto& [step, count] : visited) counts += " " + std::to_string(count) + " " + kStepNames[int(step)];
    std::cout << "[ faults   ] " << s.what << ": " << points << " injected:" << counts << "\n";
    ::testing::Test::RecordProperty("faults_injected", points);
    EXPECT_GT(visited[Step::Rename], 0);
    // Only a skin already there is removed when nothing fails.
    if (!s.before.empty()) {
        EXPECT_GT(visited[Step::Remove], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ImportFaults, ::testing::ValuesIn(kScenarios), testsupport::NamedByWhat());

// 0 and 1; one byte either side of each file's size and of each 64 KiB block
// up to the largest file.
std::vector<std::uint64_t> fullDiskLimits(std::uint64_t& largest) {
    std::set<std::uint64_t> limits = {0, 1};
    largest = 0;
    for (const auto& [skin, files] : kSkins) {
        for (const auto& f : files) {
            largest = std::max<std::uint64_t>(largest, f.size);
            if (f.size > 0) limits.insert(f.size - 1);
            limits.insert({f.size, f.size + 1});
        }
    }
    for (std::uint64_t at = 65536; at <= largest + 65536; at += 65536) limits.insert({at - 1, at, at + 1});
    return {limits.begin(), limits.end()};
}

// What a child's import did: the pack made whole, nothing made and a line
// saying the disk is full, or anything else.
constexpr int kWhole = 0, kDiskFull = 1, kOther = 2;

// A disk that fills up, as a file size limit makes one: where the largest
// file fits, both skins are made whole; otherwise nothing, no temporary
// folder, and a line saying so.
TEST(ImportFullDisk, AtEverySizeThatMattersEachSkinIsWholeOrAbsent) {
    SKIP_ON_WINDOWS("a full disk is simulated with RLIMIT_FSIZE in a forked child");
    testsupport::TempTree tree;
    const fs::path car = tree.folder("lib/gt3");
    const fs::path archive = tree.folder("downloads") / "pack.zip";
    writePack(archive, Format::ZipDeflated);
    const Tree whole = skinTree("red", "red") + skinTree("blue", "blue");
    std::uint64_t largest = 0;
    int points = 0;
    for (const std::uint64_t limit : fullDiskLimits(largest)) {
        fs::remove_all(car);
        fs::create_directories(car);
        const int code = testsupport::runWithFileSizeLimit(limit, [&] {
            Lines lines;
            const auto result = core::importArchive(archive.string(), (tree / "lib").string(), "gt3",
                                                    [&](const std::string& line) { lines.push_back(line); });
            if (result.status == Status::Imported && result.whole &&
                lines == Lines{withSeparator("Imported gt3/red"), withSeparator("Imported gt3/blue")})
                return kWhole;
            const bool full = lines.size() == 1 && startsWith(lines[0], "Error ") && lines[0].ends_with(" (disk full)");
            return result.status == Status::Failed && result.made.empty() && full ? kDiskFull : kOther;
        });
        ++points;
        const bool fits = limit >= largest;
        EXPECT_EQ(code, fits ? kWhole : kDiskFull) << "limit " << limit;
        EXPECT_EQ(treeOf(car), fits ? whole : Tree{}) << "limit " << limit;
    }
    std::cout << "[ faults   ] import, full disk: " << points << " injected\n";
    ::testing::Test::RecordProperty("faults_injected", points);
}

// An entry refused after part of its file was written (data beyond the entry
// limit, where no size was declared) leaves its skin to be made without it;
// where that part can't be removed, the skin must not go into place with it.
TEST(SkinWriterFaults, APartOfAFileThatCantBeRemovedKeepsItsSkinOutOfPlace) {
    testsupport::TempTree tree;
    const fs::path car = tree.folder("gt3");
    core::ImportPlan plan;
    plan.car = "gt3";
    plan.skins = {{{L"red"}, "red", {}, {}}};
    using Fate = core::PlannedEntry::Fate;
    const core::PlannedEntry ini{Fate::Written, {}, 0, core::Place::Top, "car.ini"};
    const core::PlannedEntry big{Fate::Written, {}, 0, core::Place::Textures, "big.dds"};
    for (const bool removable : {true, false}) {
        SCOPED_TRACE(removable ? "removed" : "not removable");
        FailingFiles files(removable ? 0 : 1, Step::Remove);
        Lines lines;
        const core::LineSink sink = [&](const std::string& line) { lines.push_back(line); };
        core::ImportResult result;
        bool archiveFailed = false;
        {
            core::SkinWriter writer(plan, car.string(), files, sink);
            EXPECT_TRUE(writer.writeFile(ini, [](const auto& write) { return write("[car]", 5); }).isWritten());
            const core::EntryOutcome refused = writer.writeFile(big, [](const auto& write) {
                EXPECT_TRUE(write("part", 4).isWritten());
                return core::EntryOutcome::refused("too large");
            });
            EXPECT_NE(refused.kind, core::EntryOutcome::Kind::EndsArchive);
            try {
                writer.removeUnfinished();
                result = writer.place(false, "red.zip", [] { return false; });
            } catch (const core::ImportFailure& failure) {
                archiveFailed = failure.whose == core::ImportFailure::Whose::Archive;
                EXPECT_EQ(failure.reason, "access denied");
            }
        }
        EXPECT_EQ(archiveFailed, !removable);
        if (removable) {
            EXPECT_EQ(lines, Lines{withSeparator("Imported gt3/red")});
            EXPECT_EQ(treeOf(car), (Tree{{"red/", kFolder}, {"red/car.ini", "[car]"}, {"red/textures/", kFolder}}));
        } else {
            EXPECT_TRUE(lines.empty());
            for (const auto& [path, bytes] : treeOf(car)) {
                std::uint64_t process = 0;
                EXPECT_TRUE(platform::isTemporaryFolderName(path.substr(0, path.find('/')), process)) << path;
            }
        }
        fs::remove_all(car);
        fs::create_directories(car);
    }
}

}  // namespace
