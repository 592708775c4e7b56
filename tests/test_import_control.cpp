// The import's stop and progress hooks and the batch over several archives:
// real archives into a real library, the whole tree checked afterwards. The
// worker's records are test_worker_protocol.cpp's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include "core/import/batch.h"
#include "core/import/import.h"
#include "platform/fs.h"
#include "tests/support/RunInChild.h"
#include "tests/support/Portable.h"
#include "tests/support/StrayFiles.h"
#include "tests/support/TempTree.h"
#include "tools/ArchiveWriter.h"

namespace fs = std::filesystem;
using fixtures::ArchiveFormat;
using fixtures::ArchiveItem;
using Lines = std::vector<std::string>;
using Tree = std::set<std::string>;
using Status = core::ImportResult::Status;

namespace {

// Joins folder and skin in the expected messages, while the expected trees spell every path with
// "/" whatever the platform.
const std::string kSep(1, platform::kSeparator);
constexpr std::size_t kTexture = 1 << 20;  // 16 blocks of the reader

// The item order matters. The texture comes before screen.jpg, so a hook acting halfway through
// the texture acts while a file is still to be made. The prefix "a/" puts the skin in its own
// folder of the archive; an empty prefix puts the files at its root, and the skin is then named
// after the archive, as red.zip gives alfa/red. The fill byte makes the textures of two skins
// differ.
std::vector<ArchiveItem> skin(const std::string& prefix, char fill) {
    return {{prefix + "car.ini", "[car]"},
            {prefix + "textures/body.dds", std::string(kTexture, fill)},
            {prefix + "screen.jpg", "JPEG"}};
}

// The entries expected for one skin: two folders, marked by a trailing slash, and three files. The
// stop test divides by these five to count skins, so a file added to skin() has to be added here
// and to that division.
Tree skinFolder(const std::string& folder) {
    return {folder + "/", folder + "/car.ini", folder + "/screen.jpg", folder + "/textures/",
            folder + "/textures/body.dds"};
}

// Takes the left tree by value, so shared constants such as kBefore are never changed; entries
// found in both trees merge.
Tree operator+(Tree a, const Tree& b) {
    a.insert(b.begin(), b.end());
    return a;
}

class ImportControlTest : public ::testing::Test {
protected:
    testsupport::TempTree tree;
    // Must match what SetUp writes, with paths relative to lib. The tests compare the whole tree
    // with it, so a leftover temporary folder or a lost old skin fails them too.
    const Tree kBefore = {"alfa/", "alfa/old/", "alfa/old/car.ini"};

    void SetUp() override {
        tree.file("lib/alfa/old/car.ini", "[old]");
        tree.folder("downloads");
    }
    std::string lib() const { return (tree / "lib").string(); }
    // Writes under downloads, beside lib, so the archive itself never shows up in library(). The
    // items are stored uncompressed, which keeps the archive slightly larger than its contents and
    // lets the tests state read positions as fractions of kTexture.
    std::string archive(const std::string& name, const std::vector<ArchiveItem>& items) const {
        const fs::path path = tree / ("downloads/" + name);
        fixtures::writeArchive(path, ArchiveFormat::ZipStored, items);
        return path.string();
    }
    Tree library() const { return testsupport::treeUnder(tree / "lib"); }
};

// What the import has done when the stop hook is asked.
struct Seen {
    // Counted before the predicate is asked, so the first question sees 1 and not 0.
    int polls = 0;
    std::uint64_t done = 0;
    Lines lines;
};

// One moment to stop at and what must be left then. The last expected line also tells whether the
// run counts as stopped, so a stopping case has to end with its "Cancelled" line.
struct StopCase {
    const char* name;
    std::function<bool(const Seen&)> stopWhen;
    Lines lines;
    Tree madeFolders;  // under alfa, besides what was there
};

// Thresholds are bytes of the archive read. One texture is 1,048,576 bytes, so kTexture / 3 is
// 349,525, inside the first texture, and kTexture + kTexture / 2 is 1,572,864, inside the second.
// That later stop still expects no skin at all: skins are put in place only after the whole
// archive is read. The case between the skins therefore waits for the first "Imported" line
// instead of a byte count. The table calls skinFolder and reads kSep while it is initialised, so
// it has to stay below kSep.
const std::vector<StopCase> kStops = {
    {"at the first block", [](const Seen&) { return true; }, {"Cancelled pack.zip"}, {}},
    {"in the header pass", [](const Seen& s) { return s.polls > 1 && s.done == 0; }, {"Cancelled pack.zip"}, {}},
    {"mid-texture of the first skin", [](const Seen& s) { return s.done > kTexture / 3; }, {"Cancelled pack.zip"}, {}},
    {"mid-texture of the second skin",
     [](const Seen& s) { return s.done > kTexture + kTexture / 2; },
     {"Cancelled pack.zip"},
     {}},
    {"between the skins",
     [](const Seen& s) { return !s.lines.empty(); },
     {"Imported alfa" + kSep + "a", "Cancelled pack.zip"},
     skinFolder("alfa/a")},
    {"never",
     [](const Seen&) { return false; },
     {"Imported alfa" + kSep + "a", "Imported alfa" + kSep + "b"},
     skinFolder("alfa/a") + skinFolder("alfa/b")},
};

TEST_F(ImportControlTest, AStoppedImportLeavesNothingOfTheArchiveButTheSkinsInPlace) {
    auto items = skin("a/", 'a');
    for (auto& item : skin("b/", 'b')) items.push_back(item);
    const std::string pack = archive("pack.zip", items);
    for (const auto& c : kStops) {
        SCOPED_TRACE(c.name);
        // The cases share one library, so the skins of the previous case go first; remove_all
        // accepts a path that doesn't exist.
        fs::remove_all(tree / "lib/alfa/a");
        fs::remove_all(tree / "lib/alfa/b");
        Seen seen;
        core::ImportControl control;
        // The hooks and the line sink fill the same Seen, so a predicate can combine polls, bytes
        // and lines.
        control.stopRequested = [&] {
            ++seen.polls;
            return c.stopWhen(seen);
        };
        control.progress = [&](std::uint64_t done, std::uint64_t) { seen.done = done; };
        const auto result = core::importArchive(
            pack, lib(), "alfa", [&](const std::string& line) { seen.lines.push_back(line); }, {}, control);
        EXPECT_EQ(seen.lines, c.lines);
        EXPECT_EQ(library(), kBefore + c.madeFolders);
        const bool stopped = c.lines.back().starts_with("Cancelled");
        EXPECT_EQ(result.status, stopped ? Status::Cancelled : Status::Imported);
        // No entries give 0 skins, 5 give 1 and 10 give 2.
        EXPECT_EQ(result.made.size(), c.madeFolders.size() / 5);
        // A stop makes the result not whole even when the first skin was put in place and is
        // listed in made.
        EXPECT_EQ(result.whole, !stopped);
    }
}

// A hook that throws inside the reader's callback: out of memory ends the
// archive as too large, anything else leaves the import as a throwing sink
// does; either way nothing of the archive stays.
TEST_F(ImportControlTest, AHookThatThrowsMidArchiveLeavesNothing) {
    const std::string red = archive("red.zip", skin("", 'r'));
    for (const bool outOfMemory : {true, false}) {
        SCOPED_TRACE(outOfMemory ? "bad_alloc" : "runtime_error");
        Lines lines;
        core::ImportControl control;
        control.progress = [&](std::uint64_t done, std::uint64_t) {
            // Lets the first 524,288 bytes through, so the hook throws when part of the texture
            // has already been read and there is something to clean up.
            if (done < kTexture / 2) return;
            if (outOfMemory) throw std::bad_alloc();
            throw std::runtime_error("the window went away");
        };
        // Wrapped in a lambda so that both branches run the same call, one reading its status and
        // the other expecting it to throw.
        const auto import = [&] {
            return core::importArchive(
                red, lib(), "alfa", [&](const std::string& line) { lines.push_back(line); }, {}, control);
        };
        if (outOfMemory) {
            EXPECT_EQ(import().status, Status::Failed);
            EXPECT_EQ(lines, Lines{"Error red.zip (too large)"});
        } else {
            EXPECT_THROW(import(), std::runtime_error);
            // The exception reaches the caller without any line being told first.
            EXPECT_EQ(lines, Lines{});
        }
        EXPECT_EQ(library(), kBefore);
    }
}

TEST_F(ImportControlTest, ProgressCountsTheWritingPassOverTheFileSize) {
    const std::string red = archive("red.zip", skin("", 'r'));
    const std::uint64_t size = fs::file_size(red);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    core::ImportControl control;
    control.progress = [&](std::uint64_t done, std::uint64_t total) { reports.emplace_back(done, total); };
    const auto result = core::importArchive(
        red, lib(), "alfa", [](const std::string&) {}, {}, control);
    ASSERT_EQ(result.status, Status::Imported);
    // 1,048,576 >> 16 is 16, the texture's size in blocks of 64 KiB.
    ASSERT_GE(reports.size(), kTexture >> 16) << "a report a block";
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].second, size);
        EXPECT_LE(reports[i].first, size);
        if (i > 0) {
            // Equal neighbours are allowed here; the batch test below asks for a strict rise.
            EXPECT_GE(reports[i].first, reports[i - 1].first);
        }
    }
    EXPECT_GT(reports.back().first, size / 2) << "the texture's bytes were read";
}

// A folder removed while the import writes into it (the player cleaning up,
// another program): the archive fails with the reason in words, naming the
// file that could not be made next, and nothing of it stays.
TEST_F(ImportControlTest, AFolderThatVanishesMidImportIsSaidInWords) {
    SKIP_ON_WINDOWS("a folder holding an open file can't be removed there");
    const std::string red = archive("red.zip", skin("", 'r'));
    const std::vector<std::pair<const char*, std::function<void()>>> removals = {
        {"the car folder", [&] { fs::remove_all(tree / "lib/alfa"); }},
        {"the skin's temporary folder",
         [&] {
             for (const auto& entry : fs::directory_iterator(tree / "lib/alfa")) {
                 // Filled in by the call below, which requires it; only the returned bool matters
                 // here.
                 std::uint64_t process = 0;
                 if (platform::isTemporaryFolderName(entry.path().filename().string(), process))
                     fs::remove_all(entry.path());
             }
         }},
    };
    for (const auto& [what, remove] : removals) {
        SCOPED_TRACE(what);
        // Rebuilds the library from nothing, because the first removal also takes alfa/old with
        // it.
        fs::remove_all(tree / "lib");
        tree.file("lib/alfa/old/car.ini", "[old]");
        Lines lines;
        bool removed = false;
        core::ImportControl control;
        control.progress = [&](std::uint64_t done, std::uint64_t) {
            // Acts once, in the middle of the texture. body.dds is already open then, so the first
            // file that can't be made is screen.jpg, the name the error line must carry.
            if (removed || done < kTexture / 2) return;
            removed = true;
            remove();
        };
        const auto result = core::importArchive(
            red, lib(), "alfa", [&](const std::string& line) { lines.push_back(line); }, {}, control);
        EXPECT_EQ(result.status, Status::Failed);
        EXPECT_EQ(lines, Lines{"Error screen.jpg (folder vanished)"});
        // Not compared with kBefore, since removing the car folder deletes the old skin as well.
        // Only the absence of a texture holds for both removals.
        const Tree left = library();
        EXPECT_TRUE(std::none_of(left.begin(), left.end(), [](const std::string& f) { return f.ends_with(".dds"); }))
            << "a texture of the archive stayed";
    }
}

// Past the worker's memory limit: a 7z's LZMA dictionary (8 MiB, at
// libarchive's default level) that the process can't have.
TEST_F(ImportControlTest, RunningOutOfMemoryMakesNothingOfTheArchive) {
    SKIP_ON_WINDOWS("a child process under an address space limit");
    if (testsupport::kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space";
    const fs::path path = tree / "downloads/one.7z";
    fixtures::writeArchive(path, ArchiveFormat::SevenZip, {{"car.ini", "[car]"}});
    // 2 MiB of headroom is less than the 8 MiB dictionary and 256 MiB is well above it. The second
    // row shows that the same archive imports when memory allows, so the first fails for lack of
    // memory alone.
    for (const auto& [headroom, expected] : std::vector<std::pair<std::uint64_t, Lines>>{
             {2u << 20, Lines{"Error one.7z (too large)"}}, {256u << 20, Lines{"Imported alfa" + kSep + "one"}}}) {
        SCOPED_TRACE(headroom);
        const int status = testsupport::runWithMemoryHeadroom(headroom, [&] {
            Lines lines;
            core::importArchive(path.string(), lib(), "alfa", [&](const std::string& line) { lines.push_back(line); });
            // Compared inside the child, because its lines don't reach this process; only the exit
            // status and the files on disk do.
            return lines == expected ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
        // The 16 MiB bound merely tells the two rows apart: 2 MiB expects nothing new, 256 MiB
        // expects the skin.
        EXPECT_EQ(library(), kBefore + (headroom < (16u << 20) ? Tree{} : Tree{"alfa/one/", "alfa/one/car.ini"}));
        fs::remove_all(tree / "lib/alfa/one");
    }
}

// --- The batch -------------------------------------------------------------

TEST_F(ImportControlTest, ABatchStoppedBetweenArchivesBeginsNoMore) {
    const std::string red = archive("red.zip", skin("", 'r')), blue = archive("blue.zip", skin("", 'b'));
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped after the first archive" : "not stopped");
        fs::remove_all(tree / "lib/alfa/red");
        fs::remove_all(tree / "lib/alfa/blue");
        Lines lines;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
        core::BatchHooks hooks;
        hooks.line = [&](const std::string& line) { lines.push_back(line); };
        // As the terminal tells it.
        hooks.starting = [&](std::size_t index) {
            // The index counts from 0 and the message from 1, so index 0 reads "(1/2)".
            lines.push_back(core::importingLine(index == 0 ? red : blue, index + 1, 2));
        };
        // Two lines are the "Importing" and "Imported" of red.zip, so the stop falls between the
        // archives. blue.zip then gets its "Cancelled" line without an "Importing" one.
        hooks.stopRequested = [&] { return stop && lines.size() >= 2; };
        hooks.progress = [&](std::uint64_t done, std::uint64_t total) { reports.emplace_back(done, total); };
        const auto batch = core::importBatch({{red, true}, {blue, true}}, lib(), "alfa", hooks);

        Lines expected = {"Importing red.zip (1/2)", "Imported alfa" + kSep + "red"};
        if (stop) {
            expected.push_back("Cancelled blue.zip");
        } else {
            expected.insert(expected.end(), {"Importing blue.zip (2/2)", "Imported alfa" + kSep + "blue"});
        }
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(batch.stopped, stop);
        EXPECT_EQ(batch.allWhole, !stop);
        EXPECT_EQ(batch.made.size(), stop ? 1u : 2u);
        EXPECT_EQ(library(), kBefore + skinFolder("alfa/red") + (stop ? Tree{} : skinFolder("alfa/blue")));
        // One bar over both files' bytes, never backwards, full at the end.
        const std::uint64_t total = fs::file_size(red) + fs::file_size(blue);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.front().first, 0u);
        for (std::size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].second, total);
            if (i > 0) {
                // Strictly greater, so finishing one archive and starting the next must not report
                // the same position twice.
                EXPECT_GT(reports[i].first, reports[i - 1].first);
            }
        }
        // A stopped batch ends at the size of red.zip, the one archive it finished, and not at the
        // total.
        EXPECT_EQ(reports.back().first, stop ? fs::file_size(red) : total);
    }
}

// Stopped inside its last archive, the batch never reports that archive done:
// the window's bar would show a cancelled import as finished.
TEST_F(ImportControlTest, ABatchStoppedInsideAnArchiveNeverReportsItDone) {
    const std::string red = archive("red.zip", skin("", 'r')), blue = archive("blue.zip", skin("", 'b'));
    const std::uint64_t redSize = fs::file_size(red), total = redSize + fs::file_size(blue);
    // red.zip comes last in both rows, so the stop condition and the expected last line serve
    // both.
    for (const auto& [what, archives] : std::vector<std::pair<const char*, std::vector<core::BatchArchive>>>{
             {"the only archive", {{red, true}}}, {"the second of two", {{blue, true}, {red, true}}}}) {
        SCOPED_TRACE(what);
        fs::remove_all(tree / "lib/alfa/red");
        fs::remove_all(tree / "lib/alfa/blue");
        // The bytes of the archives ahead of red.zip: 0 when it is alone, otherwise the size of
        // blue.zip, which is the total less red.zip.
        const std::uint64_t before = archives.size() == 1 ? 0 : total - redSize;
        const std::uint64_t all = archives.size() == 1 ? redSize : total;
        std::vector<std::uint64_t> reports;
        Lines lines;
        core::BatchHooks hooks;
        hooks.line = [&](const std::string& line) { lines.push_back(line); };
        hooks.progress = [&](std::uint64_t done, std::uint64_t) { reports.push_back(done); };
        // Once red.zip's texture is half read.
        hooks.stopRequested = [&] { return !reports.empty() && reports.back() > before + kTexture / 2; };
        const auto batch = core::importBatch(archives, lib(), "alfa", hooks);
        EXPECT_TRUE(batch.stopped);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Cancelled red.zip");
        ASSERT_FALSE(reports.empty());
        // Past the start of red.zip, which shows that the stop came inside it and not before it.
        EXPECT_GT(reports.back(), before);
        EXPECT_LT(reports.back(), all) << "the cancelled archive was reported done";
    }
}

}  // namespace
