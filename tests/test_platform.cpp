/*
 * Exercises the platform layer on real files: listing and matching names, opening, atomic writes
 * and copies, kept files, temporary folders with their locks, and text conversion. Most tests
 * build a TempTree, call functions that answer with a std::error_code, and then look at the disk,
 * so that a refusal is also seen to leave old contents whole and no temporary file behind. What
 * needs another user, a full disk or a second process runs in a child whose exit code carries the
 * answer. Cases that need POSIX features are skipped or left out on Windows.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "tests/support/CaseName.h"
#include "tests/support/RunInChild.h"
#include "tests/support/Portable.h"
#include "tests/support/TempTree.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/text.h"

namespace fs = std::filesystem;
using platform::Mask;
using testsupport::TempTree;

namespace {

// Passed as the size limit where the limit isn't what the test is about.
constexpr std::uint64_t kAnySize = UINT64_MAX;

struct MatchCase {
    const char* pattern;
    const char* name;
    bool matches;
};

// Googletest finds PrintTo by the type's namespace, so it has to stay beside MatchCase; without it
// a failing parameter prints as raw bytes.
void PrintTo(const MatchCase& c, std::ostream* out) {
    *out << c.pattern << (c.matches ? " takes " : " leaves ") << (*c.name ? c.name : "an empty name");
}

class WildcardMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(WildcardMatch, MatchesLikeTheWindowsFileSystem) {
    const auto& c = GetParam();
    EXPECT_EQ(platform::wildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
}

// In "*.ini" the dot is literal, so "carini" is left, yet "*.*" takes "noextension" because
// Windows reads it as every name. A star may stand for nothing, as in ".ini" and the empty name.
// The last pattern has several stars and no "b" to find, so the matcher has to give up after
// trying the places where each star could end.
INSTANTIATE_TEST_SUITE_P(Patterns, WildcardMatch,
                         ::testing::Values(MatchCase{"*.ini", "car.ini", true}, MatchCase{"*.ini", "CAR.INI", true},
                                           MatchCase{"*.INI", "car.ini", true},
                                           MatchCase{"*.ini", "car.ini.bak", false},
                                           MatchCase{"*.ini", "carini", false}, MatchCase{"*.ini", ".ini", true},
                                           MatchCase{"*.ini", "a.b.ini", true}, MatchCase{"*.*", "noextension", true},
                                           MatchCase{"*.*", "two.dots.here", true}, MatchCase{"*.*", ".hidden", true},
                                           MatchCase{"*.dds", "Tex.DdS", true}, MatchCase{"*.dds", "tex.dd", false},
                                           MatchCase{"a*b*c", "aXXbYYc", true}, MatchCase{"a*b*c", "aXXbYY", false},
                                           MatchCase{"?.ini", "x.ini", true}, MatchCase{"?.ini", "xy.ini", false},
                                           MatchCase{"*", "", true}, MatchCase{"x", "", false},
                                           MatchCase{"**a", "bbba", true},
                                           MatchCase{"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaa", false}));

// The "/" puts the kind of an entry into its name, so one comparison of strings checks both.
std::vector<std::string> namesOf(const std::vector<platform::DirEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name + (e.isFolder ? "/" : ""));
    return names;
}

// The names a walk of a folder that is there lists, "/" after a folder's.
std::vector<std::string> walked(const std::string& folder, std::string_view pattern, Mask mask) {
    std::vector<platform::DirEntry> entries;
    // Not fatal, so a walk that fails still returns its listing and the caller's comparison
    // reports as well. A default std::error_code means success throughout these tests.
    EXPECT_EQ(platform::walk(folder, pattern, mask, entries), std::error_code()) << folder;
    return namesOf(entries);
}

// The file system's own order, which the walk must keep.
std::vector<std::string> readdirOrder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
    }
    return names;
}

TEST(Walk, KeepsTheFileSystemOrderAndTellsFoldersFromFiles) {
    TempTree tree;
    for (const char* name : {"zeta", "alpha", "Mid.dle", "beta", "gamma"}) tree.folder(std::string("lib/") + name);
    for (const char* name : {"b.txt", "a.ini", "settings.dat"}) tree.file(std::string("lib/") + name);
    // Mask::Directories lists files too: five folders and three files make the eight names below.
    // The listing is compared unsorted, because sorting would hide a change of order.
    const auto names = walked((tree / "lib").string(), "*.*", Mask::Directories);
    EXPECT_EQ(names, readdirOrder(tree / "lib"));
    EXPECT_EQ(names.size(), 8u);
}

TEST(Walk, MasksHiddenEntriesOnlyForTheDirectoriesMask) {
    TempTree tree;
    tree.folder("lib/.hidden_folder");
    tree.folder("lib/visible");
    tree.file("lib/.hidden.ini");
    testsupport::hideDotNames(tree / "lib");
    const std::string lib = (tree / "lib").string();

    // With this mask the hidden folder and the hidden file both drop out. Mask::AnyFile, further
    // down, lists all three entries.
    auto dirs = walked(lib, "*.*", Mask::Directories);
    EXPECT_EQ(dirs, std::vector<std::string>{"visible/"});

    auto any = walked(lib, "*.*", Mask::AnyFile);
    // Sorted because the order comes from the file system and differs between machines; "." sorts
    // before letters.
    std::sort(any.begin(), any.end());
    EXPECT_EQ(any, (std::vector<std::string>{".hidden.ini", ".hidden_folder/", "visible/"}));
}

// What can't be listed says so beside its empty listing; a folder with
// nothing to list is no error.
TEST(Walk, YieldsNothingForMissingFoldersAndFilesAndNeverTheDotEntries) {
    TempTree tree;
    tree.file("plain.txt");
    tree.folder("empty");
    tree.file("skin/car.ini");
    const struct {
        const char* folder;
        const char* pattern;
        bool fails;
    } cases[] = {
        {"missing", "*.*", true},
        {"plain.txt", "*.*", true},
        {"empty", "*", false},
        {"skin", "*.dds", false},
    };
    for (const auto& c : cases) {
        // The list starts with an entry in it, so a walk that returned early without clearing it
        // would be noticed.
        std::vector<platform::DirEntry> entries{{"left from before", false}};
        const auto err = platform::walk((tree / c.folder).string(), c.pattern, Mask::AnyFile, entries);
        EXPECT_EQ(platform::failed(err), c.fails) << c.folder << ": " << err.value();
        EXPECT_TRUE(entries.empty()) << c.folder;
    }
    std::vector<platform::DirEntry> entries;
    const auto missing = platform::walk((tree / "missing").string(), "*.*", Mask::AnyFile, entries);
    // Windows tells a file that isn't found from a path that isn't found, and either code is a
    // fair answer here.
    EXPECT_TRUE(missing == platform::error::kNotFound || missing == platform::error::kPathNotFound) << missing.value();
}

TEST(Walk, EmptyFolderMeansTheWorkingDirectory) {
    TempTree tree;
    tree.folder("car");
    // Makes the tree the working directory, which is what the empty folder name below has to stand
    // for.
    tree.enter();
    EXPECT_EQ(walked("", "*.*", Mask::Directories), std::vector<std::string>{"car/"});
}

TEST(Walk, SymbolicLinksCountAsWhatTheyPointTo) {
    SKIP_ON_WINDOWS("Wine can't make symbolic links, and Windows only with a privilege");
    TempTree tree;
    tree.folder("real");
    tree.file("file.ini");
    tree.folder("lib");
    fs::create_directory_symlink(tree / "real", tree / "lib/linked_folder");
    fs::create_symlink(tree / "file.ini", tree / "lib/linked.ini");
    fs::create_symlink(tree / "nowhere", tree / "lib/dangling.ini");
    auto names = walked((tree / "lib").string(), "*.*", Mask::AnyFile);
    std::sort(names.begin(), names.end());
    // The dangling link is listed as well, without a "/", since nothing at its end says it is a
    // folder. The linked folder gets its "/" from its target.
    EXPECT_EQ(names, (std::vector<std::string>{"dangling.ini", "linked.ini", "linked_folder/"}));
}

// One folder, however a path spells it: through "..", through a link.
TEST(FinalPath, IsTheSameForEverySpellingOfOneFolderAndFailsForNone) {
    TempTree tree;
    tree.folder("game/Cars/car");
    tree.folder("other/Cars/car");
    // Resolves a path that must exist. The expectation inside reports the path when it fails, and
    // the string it returns is then compared with the others.
    const auto finalOf = [](const fs::path& path) {
        std::string resolved;
        EXPECT_EQ(platform::finalPath(path.string(), resolved), std::error_code()) << path;
        return resolved;
    };
    const std::string game = finalOf(tree / "game/Cars/car");
    // Without this check, two empty results would count as the same folder below.
    EXPECT_FALSE(game.empty());
    EXPECT_EQ(finalOf(tree / "game/Cars/../Cars/car"), game);
    // Both folders end in Cars/car, so an answer made from the last names alone would confuse
    // them.
    EXPECT_NE(finalOf(tree / "other/Cars/car"), game);
#ifndef _WIN32
    fs::create_directory_symlink(tree / "game", tree / "gamelink");
    EXPECT_EQ(finalOf(tree / "gamelink/Cars/car"), game);
#endif
    std::string resolved;
    EXPECT_NE(platform::finalPath((tree / "missing").string(), resolved), std::error_code());
}

TEST(Walk, PatternSelectsByNameWithoutRegardToCase) {
    TempTree tree;
    for (const char* name : {"a.ini", "B.INI", "c.Ini", "d.dds", "x.ini.bak"}) tree.file(std::string("s/") + name);
    auto names = walked((tree / "s").string(), "*.ini", Mask::Directories);
    std::sort(names.begin(), names.end());
    // Sorting goes by byte value, so the capital "B" (0x42) comes before "a" (0x61). "x.ini.bak"
    // is left out because the pattern must reach the end of the name.
    EXPECT_EQ(names, (std::vector<std::string>{"B.INI", "a.ini", "c.Ini"}));
}

TEST(MatchLastName, PrefersTheExactNameThenAnyCase) {
    SKIP_ON_WINDOWS("the file system itself ignores case; test_win32 checks the path is kept");
    TempTree tree;
    tree.folder("game/Cars/car/Textures");
    const std::string cars = (tree / "game/Cars").string();
    EXPECT_EQ(platform::matchLastNameIgnoringCase(cars), cars);
    // Only the last name is matched without regard to case; the folders before it are spelled here
    // as they are on the disk.
    EXPECT_EQ(platform::matchLastNameIgnoringCase((tree / "game/cars").string()), cars);
    EXPECT_EQ(platform::matchLastNameIgnoringCase((tree / "game/Cars/car/textures").string()),
              (tree / "game/Cars/car/Textures").string());
    // Now both spellings exist side by side, and the exact one has to win over "Textures", which
    // was found a moment ago.
    tree.folder("game/Cars/car/textures");
    EXPECT_EQ(platform::matchLastNameIgnoringCase((tree / "game/Cars/car/textures").string()),
              (tree / "game/Cars/car/textures").string());
    const std::string missing = (tree / "game/Cars/other").string();
    // With no match in any case the path comes back unchanged, and asking must not create it.
    EXPECT_EQ(platform::matchLastNameIgnoringCase(missing), missing);
    EXPECT_FALSE(fs::exists(missing));
}

TEST(MatchLastName, WorksForNamesInTheWorkingDirectory) {
    SKIP_ON_WINDOWS("the file system itself ignores case; test_win32 checks the path is kept");
    TempTree tree;
    tree.file("No_Screen.JPG");
    tree.enter();
    // A bare name has no folder part. The answer stays a bare name too, with no "./" or full path
    // put before it.
    EXPECT_EQ(platform::matchLastNameIgnoringCase("no_screen.jpg"), "No_Screen.JPG");
}

TEST(File, ReportsOpenErrorsWithTheirCodes) {
    TempTree tree;
    tree.file("readonly.dat", "x");
    fs::permissions(tree / "readonly.dat", fs::perms::owner_read | fs::perms::group_read);
    tree.folder("folder");
    // One object serves all the opens below, so an open that fails must leave it ready for the
    // next.
    platform::File file;
    EXPECT_EQ(file.open((tree / "missing.dat").string(), platform::File::Mode::OpenExisting),
              platform::error::kNotFound);
    EXPECT_EQ(file.open((tree / "folder").string(), platform::File::Mode::CreateOrTruncate),
              platform::error::kAccessDenied);
    EXPECT_EQ(file.open((tree / "new.dat").string(), platform::File::Mode::OpenExisting), platform::error::kNotFound);
    // OpenExisting must not leave an empty file behind when there was none to open.
    EXPECT_FALSE(fs::exists(tree / "new.dat"));
    // Some users, root among them, aren't bound by the permission bits. The skip ends the test at
    // once, so the checks that hold for everyone come before it.
    if (const std::string why = testsupport::readOnlyIgnoredReason(); !why.empty()) GTEST_SKIP() << why;
    EXPECT_EQ(file.open((tree / "readonly.dat").string(), platform::File::Mode::OpenExisting),
              platform::error::kAccessDenied);
    EXPECT_EQ(file.open((tree / "readonly.dat").string(), platform::File::Mode::CreateOrTruncate),
              platform::error::kAccessDenied);
    // CreateOrTruncate was refused, so it must not have emptied the file first.
    EXPECT_EQ(testsupport::readFile(tree / "readonly.dat"), "x");
}

TEST(File, ReadsAndWritesExactCounts) {
    TempTree tree;
    platform::File file;
    const std::string path = (tree / "f.dat").string();
    ASSERT_EQ(file.open(path, platform::File::Mode::CreateOrTruncate), std::error_code());
    std::size_t written = 0;
    ASSERT_EQ(file.write("hello", 5, written), std::error_code());
    EXPECT_EQ(written, 5u);
    // Closing has a result of its own, and the file is opened again only after it succeeded.
    ASSERT_EQ(file.close(), std::error_code());

    ASSERT_EQ(file.open(path, platform::File::Mode::OpenExisting), std::error_code());
    char buffer[16] = {};
    std::size_t got = 0;
    // Asking for 16 bytes of a five-byte file is no error: the count says how much came, and only
    // that much of the buffer may be used.
    EXPECT_EQ(file.read(buffer, sizeof buffer, got), std::error_code());
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(std::string(buffer, got), "hello");
}

class AtomicWrite : public ::testing::Test {
protected:
    TempTree tree;
    // Members are initialised in the order they are declared, and this one uses `tree`, so it has
    // to stay below it.
    std::string path = (tree / "settings.dat").string();
};

TEST_F(AtomicWrite, ReplacesTheWholeFileAndKeepsNoTemporaryFile) {
    // The old content is 300 bytes and the new one 3. An overwrite in place that didn't cut the
    // file would leave 297 old bytes at the end.
    tree.file("settings.dat", std::string(300, 'o'));
    ASSERT_EQ(platform::writeFileAtomically(path, "new", 3), std::error_code());
    EXPECT_EQ(testsupport::readFile(path), "new");
    EXPECT_EQ(testsupport::namesIn(tree.root()), std::vector<std::string>{"settings.dat"});
}

TEST_F(AtomicWrite, RefusesAReadOnlyFileAndLeavesItAlone) {
    tree.file("settings.dat", "old");
    fs::permissions(path, fs::perms::owner_read);
    // On POSIX a rename asks only for write permission on the folder and would replace the file,
    // so its own read-only state has to be looked at before.
    EXPECT_EQ(platform::writeFileAtomically(path, "new", 3), platform::error::kAccessDenied);
    EXPECT_EQ(testsupport::readFile(path), "old");
    EXPECT_EQ(testsupport::namesIn(tree.root()), std::vector<std::string>{"settings.dat"});
}

TEST_F(AtomicWrite, FailsInAMissingFolder) {
    EXPECT_EQ(platform::writeFileAtomically((tree / "nowhere/settings.dat").string(), "x", 1),
              testsupport::kMissingFolderCode);
}

TEST_F(AtomicWrite, DiskFullKeepsTheOldFileWhole) {
    SKIP_ON_WINDOWS("a full disk is simulated with RLIMIT_FSIZE in a forked child");
    const std::string old(80, 'o');
    tree.file("settings.dat", old);
    const std::string big(5000, 'n');
    // The new content is 5000 bytes and the child may write files of at most 1000, so the write
    // breaks off partway. By then the old file must not have been touched. The error value comes
    // back as the exit code of the child.
    const int code = testsupport::runWithFileSizeLimit(
        1000, [&] { return platform::writeFileAtomically(path, big.data(), big.size()).value(); });
    EXPECT_EQ(code, platform::error::kDiskFull);
    EXPECT_EQ(testsupport::readFile(path), old);
    // The part already written went to a temporary file, and that has to be removed on the way
    // out.
    EXPECT_EQ(testsupport::namesIn(tree.root()), std::vector<std::string>{"settings.dat"});
}

TEST_F(AtomicWrite, UnwritableFolderIsAccessDenied) {
    SKIP_ON_WINDOWS("needs setuid in a forked child");
    tree.file("dir/settings.dat", "old");
    // Everyone may write the file, nobody the folder: as root the write runs as
    // nobody, whom the bits bind; as anyone else, as that user.
    const auto searchable = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    // The other user has to be able to pass through the root of the tree; otherwise the refusal
    // would come from there and not from the folder under test.
    fs::permissions(tree.root(), fs::perms::all);
    fs::permissions(tree / "dir/settings.dat", fs::perms::all);
    fs::permissions(tree / "dir", searchable);
    const std::string target = (tree / "dir/settings.dat").string();
    const int code =
        testsupport::runUnprivileged([&] { return platform::writeFileAtomically(target, "x", 1).value(); });
    // Deleting a file needs write permission on its folder, so the owner gets it back before the
    // checks, whatever their result.
    fs::permissions(tree / "dir", fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(code, platform::error::kAccessDenied);
    EXPECT_EQ(testsupport::readFile(target), "old");
    EXPECT_EQ(testsupport::namesIn(tree / "dir"), std::vector<std::string>{"settings.dat"});
}

// A file this user may not write, in a folder everyone may write: the rename
// through the folder would replace it, and change its owner.
struct UnwritableCase {
    const char* what;
    // Both paths are passed to every writer; one that makes its own content leaves the source
    // unused.
    std::function<std::error_code(const std::string& destination, const std::string& source)> write;
};

void PrintTo(const UnwritableCase& c, std::ostream* out) { *out << c.what; }

class UnwritableFile : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableFile, IsRefusedAsAPlainOverwriteWouldBe) {
    SKIP_ON_WINDOWS("needs fork and setuid; Windows has no write bits of this kind");
    TempTree tree;
    const std::string source = tree.file("src/new.dat", "new").string();
    const std::string destination = tree.file("dst/settings.dat", "old").string();
    fs::permissions(tree.root(), fs::perms::all);
    fs::permissions(tree / "src", fs::perms::all);
    fs::permissions(source, fs::perms::all);
    fs::permissions(tree / "dst", fs::perms::all);
    // The owner may only read it, and so may whoever isn't in its group: as
    // root the write runs as nobody, as anyone else as its owner.
    fs::permissions(destination,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::group_write | fs::perms::others_read);
    // The group may write the file, so a check for just any write bit would let this pass. What
    // counts is whether the user who runs the write may do so. The folder is open to everyone, and
    // the rename itself would succeed.
    const int code = testsupport::runUnprivileged([&] { return GetParam().write(destination, source).value(); });
    EXPECT_EQ(code, platform::error::kAccessDenied);
    EXPECT_EQ(testsupport::readFile(destination), "old");
    EXPECT_EQ(testsupport::namesIn(tree / "dst"), std::vector<std::string>{"settings.dat"});
}

INSTANTIATE_TEST_SUITE_P(Writers, UnwritableFile,
                         ::testing::Values(UnwritableCase{"settings save",
                                                          [](const std::string& destination, const std::string&) {
                                                              // Writes three bytes of its own, so the source path
                                                              // stays unnamed.
                                                              return platform::writeFileAtomically(destination, "new",
                                                                                                   3);
                                                          }},
                                           UnwritableCase{
                                               "skin file copy",
                                               [](const std::string& destination, const std::string& source) {
                                                   return platform::replaceFile(source, destination);
                                               }}),
                         testsupport::NamedByWhat());

// A folder "dst" is there before each test, while "src" appears with the first file a test puts
// into it. source() and destination() only build paths, so they can also name files that don't
// exist.
class ReplaceFile : public ::testing::Test {
protected:
    TempTree tree;
    std::string source(const std::string& name) { return (tree / ("src/" + name)).string(); }
    std::string destination(const std::string& name) { return (tree / ("dst/" + name)).string(); }
    void SetUp() override { tree.folder("dst"); }
};

TEST_F(ReplaceFile, CopiesNewFilesAndReplacesOldOnes) {
    tree.file("src/a.dds", std::string(200000, 'a'));
    tree.file("src/b.ini", "[car]\n");
    // The old content has 43 bytes and the new one 6, so a copy that didn't shorten the file would
    // show in the comparison.
    tree.file("dst/b.ini", "old content that is longer than the new one");
    EXPECT_EQ(platform::replaceFile(source("a.dds"), destination("a.dds")), std::error_code());
    EXPECT_EQ(platform::replaceFile(source("b.ini"), destination("b.ini")), std::error_code());
    EXPECT_EQ(testsupport::readFile(destination("a.dds")), std::string(200000, 'a'));
    EXPECT_EQ(testsupport::readFile(destination("b.ini")), "[car]\n");
    EXPECT_EQ(testsupport::namesIn(tree / "dst"), (std::vector<std::string>{"a.dds", "b.ini"}));
}

TEST_F(ReplaceFile, FailuresLeaveTheDestinationAsItWas) {
    tree.file("src/a.dds", "new");
    tree.file("dst/readonly.dds", "old");
    fs::permissions(destination("readonly.dds"), fs::perms::owner_read);
    tree.folder("dst/folder.dds");

    // Four failures in turn: no source, no folder to write to, a read-only file and a folder under
    // the destination's name. After each one the destination is checked, and the listing at the
    // end shows that none of them left a temporary file.
    EXPECT_TRUE(platform::failed(platform::replaceFile(source("missing.dds"), destination("a.dds"))));
    EXPECT_FALSE(fs::exists(destination("a.dds")));
    EXPECT_TRUE(platform::failed(platform::replaceFile(source("a.dds"), (tree / "nofolder/a.dds").string())));
    EXPECT_FALSE(fs::exists(tree / "nofolder"));
    EXPECT_EQ(platform::replaceFile(source("a.dds"), destination("readonly.dds")), platform::error::kAccessDenied);
    EXPECT_EQ(testsupport::readFile(destination("readonly.dds")), "old");
    EXPECT_TRUE(platform::failed(platform::replaceFile(source("a.dds"), destination("folder.dds"))));
    EXPECT_TRUE(fs::is_directory(destination("folder.dds")));
    EXPECT_EQ(testsupport::namesIn(tree / "dst"), (std::vector<std::string>{"folder.dds", "readonly.dds"}));
}

TEST_F(ReplaceFile, DiskFullInTheMiddleKeepsTheOldFileWhole) {
    SKIP_ON_WINDOWS("a full disk is simulated with RLIMIT_FSIZE in a forked child");
    // The source is 1 MiB and the limit below is 256 KiB, so the copy stops after about a quarter.
    // The files are made in this process, which has no such limit.
    tree.file("src/big.dds", std::string(1 << 20, 'n'));
    const std::string old(1000, 'o');
    tree.file("dst/big.dds", old);
    const int code = testsupport::runWithFileSizeLimit(
        256 * 1024, [&] { return platform::replaceFile(source("big.dds"), destination("big.dds")).value(); });
    EXPECT_EQ(code, platform::error::kDiskFull);
    // A copy straight into the destination would by now have lost the thousand old bytes.
    EXPECT_EQ(testsupport::readFile(destination("big.dds")), old);
    EXPECT_EQ(testsupport::namesIn(tree / "dst"), std::vector<std::string>{"big.dds"});
}

TEST_F(ReplaceFile, ALinkToARegularFileCopiesThatFile) {
    SKIP_ON_WINDOWS("Wine can't make symbolic links, and Windows only with a privilege");
    tree.file("src/real.dds", "texture bytes");
    fs::create_symlink(tree / "src/real.dds", source("linked.dds"));
    // The link is followed for reading, and the copy is a regular file of its own, not another
    // link.
    ASSERT_EQ(platform::replaceFile(source("linked.dds"), destination("linked.dds")), std::error_code());
    EXPECT_EQ(testsupport::readFile(destination("linked.dds")), "texture bytes");
    EXPECT_FALSE(fs::is_symlink(destination("linked.dds")));
    std::string content;
    // readWholeFile follows a link to a regular file in the same way, so copying and reading agree
    // on what may be read.
    EXPECT_EQ(platform::readWholeFile(source("linked.dds"), kAnySize, content), std::error_code());
    EXPECT_EQ(content, "texture bytes");
}

// Keeping a file that is about to be replaced: a hard link on its own volume,
// a copy elsewhere; either way through a temporary name.
class KeepFile : public ReplaceFile {};

TEST_F(KeepFile, LinksOnTheSameVolumeAndTheLinkOutlivesAReplacement) {
    tree.file("dst/body.dds", "the game's body");
    tree.folder("kept");
    const std::string kept = (tree / "kept/body.dds").string();
    // Starts as the value that isn't expected, so the check below proves that keepFile set it.
    platform::KeptBy by = platform::KeptBy::Copy;
    ASSERT_EQ(platform::keepFile(destination("body.dds"), kept, by), std::error_code());
    EXPECT_EQ(by, platform::KeptBy::Link);
    // Two names, one file: the one in "dst" and the kept one. After the replacement the name in
    // "dst" leads to a new file, and the count of the kept one falls from 2 to 1.
    EXPECT_EQ(testsupport::linkCount(kept), 2u);
    // The install's replacement renames a new file over the name: the kept one stays.
    tree.file("src/body.dds", "a skin's body");
    ASSERT_EQ(platform::replaceFile(source("body.dds"), destination("body.dds")), std::error_code());
    EXPECT_EQ(testsupport::readFile(kept), "the game's body");
    EXPECT_EQ(testsupport::linkCount(kept), 1u);
    // A newer file replaces an older kept one.
    ASSERT_EQ(platform::keepFile(destination("body.dds"), kept, by), std::error_code());
    EXPECT_EQ(testsupport::readFile(kept), "a skin's body");
    EXPECT_EQ(testsupport::namesIn(tree / "kept"), std::vector<std::string>{"body.dds"});
    EXPECT_EQ(testsupport::namesIn(tree / "dst"), std::vector<std::string>{"body.dds"});
}

TEST_F(KeepFile, CopiesToAnotherVolume) {
    // A hard link can't cross file systems, so a second one forces the copy. Without one to write
    // to there is nothing to test.
    const fs::path volume = testsupport::otherVolume();
    if (volume.empty()) GTEST_SKIP() << "no second file system to write to";
    const testsupport::TempTree other(volume);
    const fs::path folder = other.root();
    tree.file("dst/body.dds", std::string(300000, 'g'));
    tree.file("src/other.dds", "older kept copy");
    const std::string kept = (folder / "body.dds").string();
    // Puts an older kept file in place first, so the copy has to replace it and not just create a
    // new one.
    ASSERT_EQ(platform::replaceFile(source("other.dds"), kept), std::error_code());
    // Set to Link beforehand, so Copy can only come from the call.
    platform::KeptBy by = platform::KeptBy::Link;
    const auto err = platform::keepFile(destination("body.dds"), kept, by);
    const std::string keptBytes = testsupport::readFile(kept);
    const auto names = testsupport::namesIn(folder);
    ASSERT_EQ(err, std::error_code());
    EXPECT_EQ(by, platform::KeptBy::Copy);
    EXPECT_EQ(keptBytes, std::string(300000, 'g'));
    EXPECT_EQ(names, std::vector<std::string>{"body.dds"});
}

TEST_F(KeepFile, CopiesWhereTheLinkIsRefused) {
    SKIP_ON_WINDOWS("needs a forked child that drops its privileges");
    // The file must belong to someone other than the user the child runs as. Only root can arrange
    // that, by making the file itself and letting the child drop to another user.
    if (!testsupport::runningAsRoot()) GTEST_SKIP() << "needs a file of another owner: run as root";
    // rfind with position 0 looks at the first character only: the setting has to begin with "1"
    // for the kernel to refuse such links.
    if (testsupport::readFile("/proc/sys/fs/protected_hardlinks").rfind('1', 0) != 0)
        GTEST_SKIP() << "the kernel links files of other owners here";
    // Another owner's file that this user may read but not write: the kernel
    // refuses the link (protected_hardlinks), a copy still reads it.
    fs::permissions(tree.root(), fs::perms::all);
    tree.file("dst/body.dds", "root's body");
    fs::permissions(destination("body.dds"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    // Both folders are open to everyone, so nothing but the kernel's rule on the file can stand in
    // the way of the link.
    fs::permissions(tree.folder("dst"), fs::perms::all);
    fs::permissions(tree.folder("kept"), fs::perms::all);
    const std::string kept = (tree / "kept/body.dds").string();
    // The child answers 100 for an error, 0 for a copy and 1 for a link. `by` starts as Link, so a
    // call that succeeded without setting it would also end as 1.
    const int code = testsupport::runUnprivileged([&] {
        platform::KeptBy by = platform::KeptBy::Link;
        const auto err = platform::keepFile(destination("body.dds"), kept, by);
        return err ? 100 : by == platform::KeptBy::Copy ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(testsupport::readFile(kept), "root's body");
    // The original still has a single name, so no link was left behind on the way to the copy.
    EXPECT_EQ(testsupport::linkCount(destination("body.dds")), 1u);
    EXPECT_EQ(testsupport::namesIn(tree / "kept"), std::vector<std::string>{"body.dds"});
}

TEST_F(KeepFile, AFailureLeavesTheKeptFileAsItWasAndNoTemporaryFile) {
    tree.file("dst/body.dds", "the game's body");
    tree.folder("kept/folder.dds");
    tree.file("kept/old.dds", "older kept copy");
    platform::KeptBy by;
    // Each call has something else wrong: no file to keep, a folder under the kept name, no folder
    // to keep it in, and a folder as the file to keep. The first and last aim at "old.dds", whose
    // content must survive both.
    EXPECT_TRUE(platform::failed(platform::keepFile(destination("missing.dds"), (tree / "kept/old.dds").string(), by)));
    EXPECT_TRUE(platform::failed(platform::keepFile(destination("body.dds"), (tree / "kept/folder.dds").string(), by)));
    EXPECT_TRUE(
        platform::failed(platform::keepFile(destination("body.dds"), (tree / "nofolder/body.dds").string(), by)));
    EXPECT_TRUE(platform::failed(platform::keepFile((tree / "dst").string(), (tree / "kept/old.dds").string(), by)));
    EXPECT_EQ(testsupport::readFile(tree / "kept/old.dds"), "older kept copy");
    EXPECT_TRUE(fs::is_directory(tree / "kept/folder.dds"));
    // One listing after all four calls is enough, since a temporary file from any of them would
    // still be there.
    EXPECT_EQ(testsupport::namesIn(tree / "kept"), (std::vector<std::string>{"folder.dds", "old.dds"}));
    EXPECT_FALSE(fs::exists(tree / "nofolder"));
}

TEST(FileStamp, ChangesWithTheContentsSizeOrTime) {
    TempTree tree;
    const fs::path file = tree.file("a.dds", "12345");
    platform::FileStamp first, again, later;
    ASSERT_EQ(platform::fileStamp(file.string(), first), std::error_code());
    EXPECT_EQ(first.size, 5u);
    EXPECT_TRUE(first.isRegularFile);
    ASSERT_EQ(platform::fileStamp(file.string(), again), std::error_code());
    EXPECT_EQ(first, again);
    // Three seconds is more than the two-second steps in which FAT stores its times, so the change
    // survives on coarse file systems too. The size stays 5, and the time alone has to make the
    // stamps differ.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(3));
    ASSERT_EQ(platform::fileStamp(file.string(), later), std::error_code());
    EXPECT_NE(first, later);
    EXPECT_EQ(later.size, 5u);
    platform::FileStamp folder;
    // Asking for the stamp of a folder succeeds; the flag is what tells a caller that it isn't a
    // file.
    ASSERT_EQ(platform::fileStamp(tree.root().string(), folder), std::error_code());
    EXPECT_FALSE(folder.isRegularFile);
    EXPECT_EQ(platform::fileStamp((tree / "missing.dds").string(), folder), platform::error::kNotFound);
}

// What a stranger's archive may hold where a file is expected.
struct SpecialCase {
    const char* what;
    // Makes the entry at the given path. Helpers it needs go beside it in "src", so that "dst"
    // stays empty for the check.
    std::function<void(const fs::path& at)> make;
};

void PrintTo(const SpecialCase& c, std::ostream* out) { *out << c.what; }

class NotARegularFile : public ::testing::TestWithParam<SpecialCase> {};

TEST_P(NotARegularFile, IsNeitherReadNorCopiedNorOpenedAndNothingWaits) {
    SKIP_ON_WINDOWS("named pipes and symbolic links: POSIX; test_win32 checks device names");
    const auto& c = GetParam();
    TempTree tree;
    tree.folder("src");
    tree.folder("dst");
    const fs::path entry = tree / "src/entry.dds";
    c.make(entry);
    // Before the mend, a named pipe blocked open() for good.
    testsupport::Watchdog watchdog(20);

    // The old text must be gone after the failure, so that a caller can't take it for the file's
    // content.
    std::string content = "stale";
    EXPECT_TRUE(platform::failed(platform::readWholeFile(entry.string(), kAnySize, content))) << c.what;
    EXPECT_TRUE(content.empty()) << c.what;
    EXPECT_TRUE(platform::failed(platform::replaceFile(entry.string(), (tree / "dst/entry.dds").string()))) << c.what;
    // Looking at the folder and not only at the destination's name also catches a temporary file.
    EXPECT_TRUE(testsupport::namesIn(tree / "dst").empty()) << c.what << ": something was written";
    platform::File file;
    EXPECT_TRUE(platform::failed(file.open(entry.string(), platform::File::Mode::OpenExisting))) << c.what;
    // After a failed open the object must count as closed, or later calls would work on a file
    // that was never accepted.
    EXPECT_FALSE(file.isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Entries, NotARegularFile,
    ::testing::Values(
        SpecialCase{"a named pipe", [](const fs::path& at) { testsupport::makeFifo(at); }},
        SpecialCase{"a link to a named pipe",
                    [](const fs::path& at) {
                        // The link and the pipe share a folder. Refusing only entries that are
                        // pipes themselves wouldn't do: it is the end of the link that counts.
                        testsupport::makeFifo(at.parent_path() / "pipe");
                        fs::create_symlink(at.parent_path() / "pipe", at);
                    }},
        SpecialCase{"a link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }},
        SpecialCase{"a link to /dev/null", [](const fs::path& at) { fs::create_symlink("/dev/null", at); }},
        SpecialCase{"a link to itself", [](const fs::path& at) { fs::create_symlink(at, at); }},
        SpecialCase{"a loop of two links",
                    [](const fs::path& at) {
                        // The first argument is the target: "other" points to the entry, and the
                        // entry back to "other", so following either never arrives at a file.
                        fs::create_symlink(at, at.parent_path() / "other");
                        fs::create_symlink(at.parent_path() / "other", at);
                    }},
        SpecialCase{"a dangling link", [](const fs::path& at) { fs::create_symlink(at.parent_path() / "gone", at); }},
        SpecialCase{"a folder", [](const fs::path& at) { fs::create_directory(at); }},
        SpecialCase{"a link to a folder", [](const fs::path& at) { fs::create_directory_symlink("/", at); }}),
    testsupport::NamedByWhat());

TEST(File, ANamedPipeUnderTheSettingsNameIsRefusedWithoutWaiting) {
    SKIP_ON_WINDOWS("named pipes: POSIX");
    TempTree tree;
    testsupport::makeFifo(tree / "settings.dat");
    testsupport::Watchdog watchdog(20);
    platform::File file;
    EXPECT_EQ(file.open((tree / "settings.dat").string(), platform::File::Mode::OpenExisting),
              platform::error::kAccessDenied);
    // Opening for writing could wait for a reader just as opening for reading waits for a writer,
    // so both modes are tried.
    EXPECT_EQ(file.open((tree / "settings.dat").string(), platform::File::Mode::CreateOrTruncate),
              platform::error::kAccessDenied);
    // The refusal must leave the pipe there and not put a regular file in its place.
    EXPECT_TRUE(fs::is_fifo(tree / "settings.dat"));
}

// Destinations as long as the platform's own copy takes: the temporary file
// beside them must fit wherever they do.
struct LongCase {
    const char* what;
    std::size_t nameLength;  // cut to what the longest path leaves
    bool longestPath;        // folders deep enough that the path is the longest taken
};

void PrintTo(const LongCase& c, std::ostream* out) { *out << c.what; }

class LongDestination : public ::testing::TestWithParam<LongCase> {};

TEST_P(LongDestination, IsWrittenWhereverAPlainCopyWritesIt) {
    const auto& c = GetParam();
    TempTree tree;
    // Paths are kept as narrow strings from here on, because the lengths below are counted in the
    // bytes that the platform functions take.
    const std::string source = testsupport::narrowName(tree.file("src/source.dds", "texture"));
    const std::string sep(1, platform::kSeparator);
    const std::size_t longest = testsupport::longestPlainPath();
    std::string folder = testsupport::narrowName(tree.folder("dst"));
    // Leaves room for a separator and at least one byte of name. The sizes are unsigned, so the
    // subtractions below would wrap without it.
    ASSERT_GT(longest, folder.size() + 2);
    // The smallest of three: the length the case asks for, the longest single name, and what the
    // path has left after the folder and a separator.
    std::size_t nameLength = std::min({c.nameLength, testsupport::kLongestName, longest - folder.size() - 1});
    if (c.longestPath) {
        // Each folder costs its name and a separator; a room of one can't be
        // filled by a folder, so the name takes it.
        std::size_t room = longest - folder.size() - 1 - nameLength;
        if (room == 1) ++nameLength, room = 0;
        // With 500 bytes of room, two folders of 150 take 151 each and leave 198, which a folder
        // of 197 and its separator fill exactly. The long step is taken only above 201, so at
        // least 51 bytes remain after it and a room of 1 can't arise in the loop.
        while (room > 0) {
            const std::size_t length = room > 201 ? 150 : room - 1;
            folder += sep + std::string(length, 'd');
            // create_directory makes a single level, so the folders are made one after the other
            // as the path grows.
            fs::create_directory(folder);
            room -= length + 1;
        }
    }
    const std::string name(nameLength, 'n');
    const std::string destination = folder + sep + name;
    if (c.longestPath) {
        // Proves that the arithmetic above came out right; a shorter path would pass without
        // testing the limit.
        ASSERT_EQ(destination.size(), longest);
    }
    // Shows first that the system itself can write this path. A later failure then comes from the
    // way the functions write, such as a temporary name that is too long.
    ASSERT_TRUE(testsupport::plainCopy(source, destination)) << "a plain copy can't write it either";
    // Removed so that replaceFile has to create the file. writeFileAtomically then meets an
    // existing one, and both ways are covered.
    fs::remove(destination);

    EXPECT_EQ(platform::replaceFile(source, destination), std::error_code());
    EXPECT_EQ(testsupport::readFile(destination), "texture");
    EXPECT_EQ(platform::writeFileAtomically(destination, "record", 6), std::error_code());
    EXPECT_EQ(testsupport::readFile(destination), "record");
    EXPECT_EQ(testsupport::namesIn(folder), std::vector<std::string>{name}) << "a temporary file stayed";
}

// The longest name leaves no room to append anything to it for a temporary file, and a one-byte
// name at the longest path leaves none for a longer name beside it. The 255 is cut to what the
// platform and the path allow.
INSTANTIATE_TEST_SUITE_P(Lengths, LongDestination,
                         ::testing::Values(LongCase{"a 240-byte name", 240, false},
                                           LongCase{"the longest name", testsupport::kLongestName, false},
                                           LongCase{"the longest name at the longest path", 255, true},
                                           LongCase{"a short name at the longest path", 8, true},
                                           LongCase{"a one-byte name at the longest path", 1, true}),
                         testsupport::NamedByWhat());

TEST(ReadWholeFile, TellsOpenFailuresFromContent) {
    TempTree tree;
    tree.file("pic.jpg", "abc");
    tree.file("empty.jpg");
    tree.folder("folder.jpg");
    std::string content;
    EXPECT_EQ(platform::readWholeFile((tree / "pic.jpg").string(), kAnySize, content), std::error_code());
    EXPECT_EQ(content, "abc");
    // An empty file is a success. `content` still holds "abc" from the read before, so the empty
    // result shows that it was replaced.
    EXPECT_EQ(platform::readWholeFile((tree / "empty.jpg").string(), kAnySize, content), std::error_code());
    EXPECT_EQ(content, "");
    EXPECT_EQ(platform::readWholeFile((tree / "missing.jpg").string(), kAnySize, content), platform::error::kNotFound);
    // A folder gets another code than a missing file, so callers can tell the two apart.
    EXPECT_EQ(platform::readWholeFile((tree / "folder.jpg").string(), kAnySize, content),
              platform::error::kAccessDenied);
}

struct SizeCase {
    std::uint64_t fileSize;
    std::uint64_t maxSize;
    // Left empty in a case, it means success.
    std::error_code result;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.fileSize << " bytes, at most " << c.maxSize; }

class ReadWholeFileLimit : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ReadWholeFileLimit, ReadsUpToTheLimitAndNothingBeyondIt) {
    const auto& c = GetParam();
    TempTree tree;
    const auto path = tree.file("screen.jpg", std::string(static_cast<std::size_t>(c.fileSize), 'j'));
    std::string content = "stale";
    EXPECT_EQ(platform::readWholeFile(path.string(), c.maxSize, content), c.result);
    // All the bytes or none: a file over the limit doesn't give its first part, and the "stale"
    // text is gone too.
    EXPECT_EQ(content, platform::succeeded(c.result) ? std::string(c.fileSize, 'j') : std::string());
}

// The limit is inclusive: 4096 bytes fit a limit of 4096 and 4097 don't, and an empty file fits
// even a limit of 0.
INSTANTIATE_TEST_SUITE_P(Sizes, ReadWholeFileLimit,
                         ::testing::Values(SizeCase{0, 0, {}}, SizeCase{1, 0, platform::error::kFileTooLarge},
                                           SizeCase{4096, 4096, {}},
                                           SizeCase{4097, 4096, platform::error::kFileTooLarge},
                                           SizeCase{100000, 4096, platform::error::kFileTooLarge}));

TEST(ReadWholeFile, AFileBeyondTheLimitIsNeitherReadNorHeldInMemory) {
    TempTree tree;
    // Sparse: eight gigabytes that take no room on the disk.
    const auto path = tree.file("screen.jpg");
    // The type comes first because 8 << 30 doesn't fit a 32-bit int. The file is eight times the
    // limit passed below.
    fs::resize_file(path, std::uint64_t{8} << 30);
    std::string content;
    EXPECT_EQ(platform::readWholeFile(path.string(), std::uint64_t{1} << 30, content), platform::error::kFileTooLarge);
    // The capacity is checked and not the size, since a string that was filled and then cleared is
    // empty but may still hold its memory.
    EXPECT_LT(content.capacity(), 4096u) << "memory for the file was taken";
}

TEST(Join, PutsExactlyOneSeparatorBetweenThePieces) {
    const std::string sep(1, platform::kSeparator);
    EXPECT_EQ(platform::join("car", "skin"), "car" + sep + "skin");
    // An empty first piece isn't dropped: the result begins with the separator and so isn't a
    // relative path.
    EXPECT_EQ(platform::join("", "Cars"), sep + "Cars");
}

// The title comes from this path: the file itself, as the system runs it.
TEST(ProgramPath, IsTheFullPathOfTheRunningProgramFile) {
    std::string program;
    ASSERT_EQ(platform::programPath(program), std::error_code());
    const fs::path path = program;
    EXPECT_TRUE(path.is_absolute()) << path;
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
    // stem() drops an extension such as ".exe". The name is that of this test program, so renaming
    // the program means changing it here.
    EXPECT_EQ(path.stem().string(), "test_platform");
}

// Bytes that begin no UTF-8 character (cut short, too long a form, a
// surrogate) stay as they are, and what follows them is still lowered.
TEST(ToLowerNative, KeepsBytesThatAreNoCharacterAndLowersTheRest) {
    SKIP_ON_WINDOWS("every byte is a character of a single-byte ANSI code page");
    // Some literals are cut in two because a hex escape takes every hex digit that follows, and
    // "\xC3B" would be a single escape. In the cases, C3 lacks its second byte, E0 80 is too long
    // a form, ED A0 80 is a surrogate and F4 90 80 80 lies above U+10FFFF. The final four bytes
    // are U+1D400, a valid capital that has no lower case.
    const std::pair<std::string, std::string> cases[] = {
        {"A\xC3", "a\xC3"},
        {"\xC3"
         "B\xC3\x9C",
         "\xC3"
         "b\xC3\xBC"},
        {"\xE0\x80\xC1Z", "\xE0\x80\xC1z"},
        {"\xED\xA0\x80Q", "\xED\xA0\x80q"},
        {"\xF4\x90\x80\x80X\xF0\x9D\x90\x80", "\xF4\x90\x80\x80x\xF0\x9D\x90\x80"},
    };
    for (const auto& [text, lowered] : cases) EXPECT_EQ(platform::toLowerNative(text), lowered) << text;
    // A byte that begins no character counts as one, so a caller that steps through a text still
    // moves on. The valid case is the three bytes of the euro sign.
    EXPECT_EQ(platform::firstCharacterSize("\xC3"
                                           "B"),
              1u);
    EXPECT_EQ(platform::firstCharacterSize("\xE2\x82\xAC!"), 3u);
}

// Names compared as Windows compares them: only ASCII letters fold, in narrow
// and wide names alike, so that "É" and "é" stay two names.
TEST(FoldedName, FoldsAsciiLettersOnly) {
    // "@" and "[" are the neighbours of A to Z in ASCII, "`" and "{" those of a to z, so a range
    // that is off by one would change one of them.
    EXPECT_EQ(platform::foldedName(std::string_view("Car.INI @[`{Z]")), "car.ini @[`{z]");
    EXPECT_EQ(platform::foldedName(std::string_view("\xC3\x89QUIPE")), "\xC3\x89quipe");
    EXPECT_EQ(platform::foldedName(std::wstring_view(L"TEXTURES/Body.DDS @[`{")), L"textures/body.dds @[`{");
    // U+0130 and U+212A have the ASCII letters "i" and "k" as their lower case in Unicode. They
    // must stay, or names that Windows keeps apart would fold into one.
    EXPECT_EQ(platform::foldedName(std::wstring_view(L"\u00C9QUIPE \u0130\u212A")), L"\u00C9quipe \u0130\u212A");
}

// --- What the archive import needs ------------------------------------------

TEST(FolderRename, NeverReplacesOrMergesIntoWhatIsThere) {
    TempTree tree;
    std::string temporary;
    ASSERT_EQ(platform::makeTemporaryFolder(tree.root().string(), temporary), std::error_code());
    // The path is given relative to the tree, so the name of the temporary folder is enough to put
    // a file into it.
    tree.file(fs::path(temporary).filename().string() + "/a.ini", "new");
    tree.folder("empty");
    tree.file("full/old.ini", "old");
    tree.file("plain", "a file");
    // The empty folder is the telling case: POSIX rename() would replace it without a word. The
    // full one and the plain file would make it fail by itself, though not always with the same
    // code.
    for (const char* taken : {"empty", "full", "plain"}) {
        const auto err = platform::renameFolderNoReplace(temporary, (tree / taken).string());
        EXPECT_TRUE(platform::isAlreadyExists(err)) << taken << ": " << err.message();
    }
    EXPECT_EQ(testsupport::namesIn(tree / "empty"), std::vector<std::string>{});
    EXPECT_EQ(testsupport::namesIn(tree / "full"), std::vector<std::string>{"old.ini"});
    EXPECT_EQ(testsupport::readFile(tree / "plain"), "a file");
    // After three refusals the temporary folder must still be whole, and now it moves to a free
    // name with its file.
    ASSERT_EQ(platform::renameFolderNoReplace(temporary, (tree / "skin").string()), std::error_code());
    EXPECT_EQ(testsupport::readFile(tree / "skin/a.ini"), "new");
    EXPECT_FALSE(fs::exists(temporary));
    // The file goes first, since the folder can only be removed once it is empty.
    ASSERT_EQ(platform::removeFile((tree / "skin/a.ini").string()), std::error_code());
    ASSERT_EQ(platform::removeEmptyFolder((tree / "skin").string()), std::error_code());
    EXPECT_FALSE(fs::exists(tree / "skin"));
}

// Named with our process's id, and hidden (a dot on POSIX, the attribute on Windows).
TEST(FolderRename, TemporaryFoldersHaveNamesOfTheirOwn) {
    TempTree tree;
    std::string first, second;
    ASSERT_EQ(platform::makeTemporaryFolder(tree.root().string(), first), std::error_code());
    ASSERT_EQ(platform::makeTemporaryFolder(tree.root().string(), second), std::error_code());
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::is_directory(first));
    EXPECT_TRUE(fs::is_directory(second));
    // Making a folder where one stands is reported and not passed over, so success means that the
    // folder is new.
    EXPECT_TRUE(platform::isAlreadyExists(platform::makeFolder(first)));
    std::uint64_t process = 0;
    ASSERT_TRUE(platform::isTemporaryFolderName(fs::path(first).filename().string(), process));
    // The id read back out of the name is this process's own, so it has to count as running.
    EXPECT_TRUE(platform::isProcessRunning(process));
    tree.folder("visible");
    // The tree also holds the two temporary folders. Neither is listed, because this mask leaves
    // out what is hidden.
    EXPECT_EQ(walked(tree.root().string(), "*", Mask::Directories), std::vector<std::string>{"visible/"});
}

TEST(FolderRename, TemporaryFolderNamesAreTakenOnlyInTheirExactPattern) {
    TempTree tree;
    std::string made;
    ASSERT_EQ(platform::makeTemporaryFolder(tree.root().string(), made), std::error_code());
    const std::string name = fs::path(made).filename().string();
    // "glarvimp-" has 9 characters, so the mark keeps everything up to and including the dash.
    // Cutting it from a real name brings along the first character that this platform uses.
    const std::string mark = name.substr(0, name.find("glarvimp-") + 9);  // ".glarvimp-", "~glarvimp-"
    // Taken is the mark, a process id without sign or leading zero and not 0, a dash, and exactly
    // eight lower-case letters or digits. The id of 20 digits is the largest 64-bit number: it
    // would fit the type and is refused all the same.
    const std::pair<std::string, bool> cases[] = {
        {mark + "4242-abcdefgh", true},
        {mark + "1-0123456z", true},
        {mark + "18446744073709551615-abcdefgh", false},  // 20 digits
        {mark + "0-abcdefgh", false},
        {mark + "042-abcdefgh", false},
        {mark + "-abcdefgh", false},
        {mark + "42-abcdefg", false},
        {mark + "42-abcdefghi", false},
        {mark + "42-ABCDEFGH", false},
        {mark + "42-abcd.fgh", false},
        {mark + "+42-abcdefgh", false},
        {mark + "42abcdefgh", false},
        {mark.substr(1) + "42-abcdefgh", false},
        {"x" + mark + "42-abcdefgh", false},
        {"red", false},
    };
    for (const auto& [candidate, taken] : cases) {
        std::uint64_t process = 0;
        EXPECT_EQ(platform::isTemporaryFolderName(candidate, process), taken) << candidate;
        if (taken) {
            // stoull stops at the dash, so "4242-abcdefgh" gives 4242.
            EXPECT_EQ(process, std::stoull(candidate.substr(mark.size()))) << candidate;
        }
    }
}

// The lock of a temporary folder: while one holds it, no one else takes it
// (another open of the file, in this process or another); once let go, it is
// taken, and unlock removes the lock file. One holder's folders share one
// lock: letting one go keeps the others held.
TEST(TemporaryFolderLocks, KeepOthersOffUntilLetGo) {
    TempTree tree;
    std::string red, blue, green;
    for (std::string* folder : {&red, &blue, &green})
        ASSERT_EQ(platform::makeTemporaryFolder(tree.root().string(), *folder), std::error_code());
    const auto lockFile = [](const std::string& folder) {
        return fs::path(folder) / platform::kTemporaryFolderLockName;
    };
    // Held by pointer so that reset() can end it in the middle of the test.
    auto holder = std::make_unique<platform::TemporaryFolderLocks>();
    for (const std::string* folder : {&red, &blue, &green}) ASSERT_EQ(holder->lock(*folder), std::error_code());
    for (const std::string* folder : {&red, &blue, &green}) {
        EXPECT_TRUE(fs::exists(lockFile(*folder))) << *folder;
        // A second object in the same process has to be kept off as well. POSIX record locks
        // belong to the whole process and wouldn't do that.
        platform::TemporaryFolderLocks other;
        EXPECT_NE(other.take(*folder), std::error_code()) << *folder;
    }
#ifndef _WIN32
    // Another process too, and another user, who may only read the file.
    for (const bool unprivileged : {false, true}) {
        const auto body = [&] {
            platform::TemporaryFolderLocks other;
            // The exact code is compared, so a child that couldn't even open the lock file
            // wouldn't pass for one that was kept off by the lock.
            return other.take(blue) == std::error_code(33, platform::ioCategory()) ? 0 : 1;
        };
        // With no limit set, runWithFileSizeLimit serves only to run the body in a child of the
        // same user.
        EXPECT_EQ(
            unprivileged ? testsupport::runUnprivileged(body) : testsupport::runWithFileSizeLimit(RLIM_INFINITY, body),
            0)
            << (unprivileged ? "another user" : "another process");
    }
#endif
    EXPECT_EQ(holder->unlock(red), std::error_code());
    EXPECT_FALSE(fs::exists(lockFile(red)));
    {
        // The braces end this object before the holder ends, so whatever it took is let go and
        // can't be in the way of the finder below.
        platform::TemporaryFolderLocks other;
        EXPECT_NE(other.take(blue), std::error_code()) << "one let go, the others held";
        EXPECT_EQ(other.take(red), std::error_code()) << "no lock file: nothing holds it";
    }
    holder.reset();  // the holder ended (killed): its locks go, its lock files stay
    EXPECT_TRUE(fs::exists(lockFile(blue)));
    // The lock file of blue is still there and yet the folder can be taken: the lock is what
    // counts, and a file that was left over doesn't block anyone.
    platform::TemporaryFolderLocks finder;
    ASSERT_EQ(finder.take(blue), std::error_code());
    EXPECT_EQ(finder.unlock(blue), std::error_code());
    EXPECT_FALSE(fs::exists(lockFile(blue)));
    // The finder let go of blue alone, so the lock file of green, which nobody holds now, must not
    // have been removed with it.
    EXPECT_TRUE(fs::exists(lockFile(green)));
}

// A lock file someone else removed: unlock says so, and lets the folder go
// all the same.
TEST(TemporaryFolderLocks, UnlockSaysWhenItCouldNotRemoveTheLockFile) {
    SKIP_ON_WINDOWS("no one else may remove a lock file while it is held there");
    TempTree tree;
    std::string folder;
    ASSERT_EQ(platform::makeTemporaryFolder(tree.root().string(), folder), std::error_code());
    platform::TemporaryFolderLocks locks;
    ASSERT_EQ(locks.lock(folder), std::error_code());
    // On POSIX a file can lose its name while it is open, so the lock is still held when unlock
    // finds nothing to remove.
    fs::remove(fs::path(folder) / platform::kTemporaryFolderLockName);
    EXPECT_EQ(locks.unlock(folder), platform::error::kNotFound);
    EXPECT_EQ(locks.unlock(folder), std::error_code()) << "let go already: nothing to remove";
}

TEST(Processes, OneThatEndedIsNotRunning) { EXPECT_FALSE(platform::isProcessRunning(testsupport::endedProcessId())); }

// Links are not followed: neither a file nor a folder.
TEST(FolderListing, SaysWhatEachEntryIsWithoutFollowingLinks) {
    TempTree tree;
    tree.file("in/a.dds", "a");
    tree.folder("in/textures");
    const bool links = !testsupport::kWindows;
    if (links) {
        fs::create_symlink(tree / "in/a.dds", tree / "in/file-link");
        fs::create_directory_symlink(tree / "in/textures", tree / "in/folder-link");
    }
    std::vector<platform::FolderItem> items;
    ASSERT_EQ(platform::listFolder((tree / "in").string(), items), std::error_code());
    std::map<std::string, platform::FolderItem::Kind> kinds;
    // Gathered in a map, because the order of the listing isn't what is tested.
    for (const auto& item : items) kinds[item.name] = item.kind;
    using Kind = platform::FolderItem::Kind;
    // On POSIX the two links are added as Other, whatever they point to. Mask listings by walk()
    // differ: they count a link as its target.
    std::map<std::string, Kind> expected = {{"a.dds", Kind::File}, {"textures", Kind::Folder}};
    if (links) {
        expected["file-link"] = Kind::Other;
        expected["folder-link"] = Kind::Other;
    }
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(platform::listFolder((tree / "missing").string(), items), platform::error::kNotFound);
    // The items of the listing before must not remain after a failure.
    EXPECT_TRUE(items.empty());
    if (links) {
        // The folder to list may not be a link itself, so a listing can't lead out through one.
        EXPECT_TRUE(platform::failed(platform::listFolder((tree / "in/folder-link").string(), items)));
    }
}

TEST(File, CreateNewTakesNothingThatIsThereAndReadOnlyWritesNothing) {
    TempTree tree;
    const auto old = tree.file("old.dds", "old").string();
    platform::File file;
    // CreateNew fails for a file and for a folder alike, and the callers need only one test for
    // both.
    EXPECT_TRUE(platform::isAlreadyExists(file.open(old, platform::File::Mode::CreateNew)));
    EXPECT_TRUE(
        platform::isAlreadyExists(file.open(tree.folder("folder.dds").string(), platform::File::Mode::CreateNew)));
    ASSERT_EQ(file.open(old, platform::File::Mode::ReadOnly), std::error_code());
    std::size_t written = 0;
    // Any error will do here; the content is read again at the end to show that nothing was
    // written.
    EXPECT_NE(file.write("x", 1, written), std::error_code());
    std::uint64_t size = 0, at = 0;
    ASSERT_EQ(file.size(size), std::error_code());
    EXPECT_EQ(size, 3u);
    // One byte from the start skips the "o", so the read gives "ld", two bytes although four were
    // asked for.
    ASSERT_EQ(file.seek(1, platform::File::SeekFrom::Start, at), std::error_code());
    char rest[4] = {};
    std::size_t got = 0;
    ASSERT_EQ(file.read(rest, sizeof rest, got), std::error_code());
    EXPECT_EQ(std::string(rest, got), "ld");
    EXPECT_EQ(testsupport::readFile(old), "old");
}

TEST(File, CreateNewNeverFollowsALink) {
    SKIP_ON_WINDOWS("symbolic links: POSIX");
    TempTree tree;
    const auto target = tree.file("target.txt", "keep");
    fs::create_symlink(target, tree / "link.dds");
    fs::create_symlink(tree / "missing.txt", tree / "dangling.dds");
    platform::File file;
    // The link itself takes the name, wherever it leads. An open that followed "dangling.dds"
    // would succeed and create "missing.txt".
    EXPECT_TRUE(platform::isAlreadyExists(file.open((tree / "link.dds").string(), platform::File::Mode::CreateNew)));
    EXPECT_TRUE(
        platform::isAlreadyExists(file.open((tree / "dangling.dds").string(), platform::File::Mode::CreateNew)));
    EXPECT_EQ(testsupport::readFile(target), "keep");
    EXPECT_FALSE(fs::exists(tree / "missing.txt"));
}

// What each platform is expected to say; the test picks the column of the one it runs on.
struct PlainNameCase {
    const char* name;
    bool posix;
    bool windows;
};

TEST(PlainName, TakesOnlyNamesThatMeanOneNewEntry) {
    // POSIX refuses only the empty name, the two dot names and a slash. Windows adds its
    // separators and wildcards, control characters, a dot or space at the end, and the device
    // names, which count with an extension and even with a space before it ("LPT9 .dds").
    // "console.dds" merely begins like one and is taken.
    const PlainNameCase cases[] = {
        {"body.dds", true, true},    {"Car (2).ini", true, true}, {"", false, false},        {".", false, false},
        {"..", false, false},        {"a/b.dds", false, false},   {"a\\b.dds", true, false}, {"a:b.dds", true, false},
        {"con.dds", true, false},    {"NUL", true, false},        {"com1.ini", true, false}, {"LPT9 .dds", true, false},
        {"console.dds", true, true}, {"dot.", true, false},       {"space ", true, false},   {"a?.dds", true, false},
        {"tab\t.dds", true, false},  {".hidden.ini", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::isPlainName(c.name), testsupport::kWindows ? c.windows : c.posix) << "\"" << c.name << "\"";
    }
}

// Exact or not at all: never a look-alike ("L" for "Ł"), never a default character.
TEST(NarrowFromWide, ConvertsExactlyOrRefuses) {
    std::string narrow;
    ASSERT_EQ(platform::narrowFromWide(L"caf\u00e9.ini", narrow), std::error_code());
    // The same name by way of std::filesystem::path, so the expected bytes follow the encoding of
    // the machine.
    EXPECT_EQ(narrow, testsupport::narrowName(fs::path(u8"caf\u00e9.ini")));
    if (testsupport::kWindows) {
        // The code page decides which characters have an exact form, so other code pages can't be
        // held to these results.
        if (testsupport::narrowEncoding() != "cp1252") GTEST_SKIP() << "the cases are of code page 1252";
        EXPECT_EQ(platform::narrowFromWide(L"\u0141\u00f3d\u017a.dds", narrow), platform::error::kNoUnicodeTranslation);
        EXPECT_EQ(platform::narrowFromWide(L"\u65e5.ini", narrow), platform::error::kNoUnicodeTranslation);
        // For display each character without an exact form becomes "?", while U+00F3 is the byte
        // F3. The literal is cut after it because "d" is a hex digit and would join the escape.
        EXPECT_EQ(platform::narrowForDisplay(L"\u0141\u00f3d\u017a.dds"),
                  "?\xF3"
                  "d?.dds");
    } else {
        ASSERT_EQ(platform::narrowFromWide(L"\u65e5\U0001F600.ini", narrow), std::error_code());
        EXPECT_EQ(narrow, "\xE6\x97\xA5\xF0\x9F\x98\x80.ini");
        const wchar_t surrogate[] = {L'a', static_cast<wchar_t>(0xD800), 0};
        EXPECT_EQ(platform::narrowFromWide(surrogate, narrow), platform::error::kNoUnicodeTranslation);
        EXPECT_EQ(platform::narrowForDisplay(surrogate), "a?");
    }
}

// Every character, in or outside the narrow encoding; nothing of bytes that
// aren't UTF-8.
TEST(WideFromUtf8, DecodesValidUtf8AndRefusesTheRest) {
    // Two, three and four bytes are covered. The last one is beyond U+FFFF, so it takes two units
    // where wchar_t has 16 bits and one where it has 32; the wide literal adapts by itself.
    const std::pair<std::string, std::wstring> valid[] = {
        {"", L""},
        {"car.ini", L"car.ini"},
        {"caf\xC3\xA9.ini", L"caf\u00e9.ini"},
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA.dds",
         L"\u0141\u00f3d\u017a.dds"},
        {"\xE6\x97\xA5.ini", L"\u65e5.ini"},
        {"\xF0\x9F\x98\x80", L"\U0001F600"},
    };
    for (const auto& [utf8, expected] : valid) {
        std::wstring wide;
        EXPECT_EQ(platform::wideFromUtf8(utf8, wide), std::error_code()) << utf8;
        EXPECT_EQ(wide, expected) << utf8;
    }
    // In order: a Latin-1 byte followed by a dot, "/" in a form that is too long, a surrogate, and
    // a character that ends after two of its three bytes.
    for (const std::string invalid : {"caf\xE9.ini", "\xC0\xAF", "\xED\xA0\x80", "cut\xE6\x97"}) {
        std::wstring wide;
        EXPECT_EQ(platform::wideFromUtf8(invalid, wide), platform::error::kNoUnicodeTranslation) << invalid;
    }
}

// The worker's memory cap is at most half of this: in bytes, not pages or KiB.
TEST(PhysicalMemory, IsTheMachinesMemoryInBytes) {
    std::uint64_t bytes = 0;
    ASSERT_EQ(platform::physicalMemory(bytes), std::error_code());
    // Catches a wrong unit: 8 GiB are 8388608 when counted in KiB and 2097152 in pages of 4 KiB,
    // both far below the 268435456 asked for here.
    EXPECT_GE(bytes, std::uint64_t{256} << 20);
#ifdef __linux__
    // Each turn of the loop reads a name and its number and then drops the rest of the line. It
    // stops at MemTotal with the number still in `kib`.
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    while (meminfo >> key >> kib && key != "MemTotal:") meminfo.ignore(1 << 10, '\n');
    ASSERT_EQ(key, "MemTotal:");
    // The "kB" of /proc/meminfo are units of 1024 bytes.
    EXPECT_EQ(bytes, kib * 1024);
#endif
}

}  // namespace
