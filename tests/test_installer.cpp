/*
 * Installs skins from a temporary library into a temporary game folder and compares the status
 * lines with what then lies on disk. The fixture sets up both folders; its wrapper around the
 * installer lists the game's files first and collects the names reported as copied while the run
 * goes on. The check for leftovers compares the disk with these two sets, so it has to come after
 * the run, and a test that calls the installer directly has to fill them itself. Tables of cases
 * drive the missing folders, the spellings and the causes of errors, while separate tests change
 * or limit the file system during a run. The wording of the causes is checked without touching the
 * disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/CaseName.h"
#include "tests/support/RunInChild.h"
#include "tests/support/Portable.h"
#include "tests/support/StrayFiles.h"
#include "tests/support/TempTree.h"
#include "core/install/installer.h"
#include "core/shared/error_cause.h"
#include "platform/error.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempTree;
using Lines = std::vector<std::string>;

namespace {

// A library in the working directory and a game folder beside it.
class Installer : public ::testing::Test {
protected:
    TempTree tree;
    // Handed to the installer on each run, so a test may change it before installing; paths made
    // by game() do not follow such a change.
    std::string gameDir;

    // No call passes the library's path to installSkin: the skin is looked up from the working
    // directory. "lib" therefore has to exist and be made current before a test installs anything.
    void SetUp() override {
        tree.folder("lib");
        gameDir = tree.folder("game").string();
        tree.enter();
        fs::current_path(tree / "lib");
    }

    // The path starts at the car, not at the skin: "car/red/a.ini" becomes lib/car/red/a.ini.
    // Tests that don't look at the content leave it at "new".
    void skinFile(const std::string& relative, const std::string& content = "new") {
        tree.file("lib/" + relative, content);
    }
    // Only builds the path and creates nothing, so it also serves to check that something is
    // absent.
    fs::path game(const std::string& relative) const { return tree / ("game/" + relative); }

    // `extra` runs inside the installer's own callback, after the line is recorded, so a test can
    // change the disk between one file and the next. The snapshot has to be taken before
    // installSkin, or a file the run left behind would count as having been there already.
    Lines install(const std::string& car, const std::string& skin, const core::LineSink& extra = {}) {
        rememberGameFiles();
        Lines lines;
        core::installSkin(gameDir, car, skin, [&](const std::string& line) {
            lines.push_back(line);
            noteLine(line);
            // The default sink is empty and can't be called.
            if (extra) extra(line);
        });
        return lines;
    }

    // What expectNoTemporaryFiles() takes as expected: the game's files
    // before an install, and those its "Copied" lines name.
    void rememberGameFiles() {
        gameFilesBefore_ = testsupport::filesUnder(tree / "game");
        // A test may install twice. Names kept from the first run would excuse a file that the
        // second one never reported.
        copiedNames_.clear();
    }
    // rfind from position 0 matches only at the start of the line, and 7 is the length of "Copied
    // ": "Copied a.ini" gives "a.ini". An "Error" line adds nothing, so a new file left by a
    // failed copy counts as stray.
    void noteLine(const std::string& line) {
        if (line.rfind("Copied ", 0) == 0) copiedNames_.insert(line.substr(7));
    }

    // Every file in the game's folders was there before the last install or is
    // one its "Copied" lines name: no temporary file stayed, whatever its name.
    void expectNoTemporaryFiles() const {
        std::set<std::string> expected = gameFilesBefore_;
        // A status line carries a bare name without its folder, so the match is by file name:
        // after "Copied a.ini", an a.ini in any folder of the game is expected.
        for (const auto& file : testsupport::filesUnder(tree / "game")) {
            if (copiedNames_.count(fs::path(file).filename().string())) expected.insert(file);
        }
        EXPECT_EQ(testsupport::strayFiles(tree / "game", expected), Lines{});
    }

private:
    // Paths in the form filesUnder() gives, so they can be compared with a later listing.
    std::set<std::string> gameFilesBefore_;
    // File names without a folder, unlike the set above.
    std::set<std::string> copiedNames_;

protected:
};

// The expected lines for the files of `folder` that pass `keep`, in walk order.
Lines expectedLines(const fs::path& folder, const std::string& word, const std::function<bool(const fs::path&)>& keep) {
    // The order in which a directory is iterated is unspecified, so the expectation walks the same
    // folder instead of sorting. This holds only while the folder isn't changed between the
    // install and this walk. With the error code, a folder that can't be opened gives no lines
    // instead of an exception.
    Lines lines;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (keep(entry.path())) lines.push_back(word + entry.path().filename().string());
    }
    return lines;
}

// Mirrors which names are expected to be picked up: folders and dot names are refused, and case is
// ignored, so "BODY.DDS" passes for ".dds". A link to nothing is not a folder and passes on its
// name. The extension asked for has to be in lower case with its dot.
bool hasExtension(const fs::path& path, const std::string& lowerExtension) {
    if (fs::is_directory(path) || path.filename().string().front() == '.') return false;
    std::string ext = path.extension().string();
    // tolower is undefined for a negative char, which a byte above 127 can be; hence the cast
    // first.
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == lowerExtension;
}

TEST_F(Installer, CopiesIniFilesThenTexturesIntoTheCarFolderOfTheGame) {
    skinFile("car/red/car.ini", "[car]");
    skinFile("car/red/colours.ini", "[colours]");
    skinFile("car/red/textures/body.dds", "body");
    skinFile("car/red/textures/wheels.dds", "wheels");
    // Has to exist beforehand: the installer creates no folders, and without this one both
    // textures would give "Error".
    tree.folder("game/Cars/car/textures");

    const Lines lines = install("car", "red");

    Lines expected = expectedLines(tree / "lib/car/red", "Copied ", [](auto& p) { return hasExtension(p, ".ini"); });
    const Lines textures =
        expectedLines(tree / "lib/car/red/textures", "Copied ", [](auto& p) { return hasExtension(p, ".dds"); });
    // The ini files come first as a block, then the textures; only the order within each block is
    // left to the file system.
    expected.insert(expected.end(), textures.begin(), textures.end());
    // The expectation is computed, so this makes sure it found the two ini files and two textures;
    // an empty list on both sides would otherwise pass.
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(readFile(game("Cars/car/car.ini")), "[car]");
    EXPECT_EQ(readFile(game("Cars/car/colours.ini")), "[colours]");
    EXPECT_EQ(readFile(game("Cars/car/textures/body.dds")), "body");
    EXPECT_EQ(readFile(game("Cars/car/textures/wheels.dds")), "wheels");
    // The skin's own folder name must not turn up in the game: its files go straight into the
    // car's folder.
    EXPECT_FALSE(fs::exists(game("Cars/car/red")));
    expectNoTemporaryFiles();
}

// One arrangement of game and skin folders and the exact lines it gives. The lines are written out
// in order, so a case should have no more than one matching file in each of the two skin folders,
// or its order would depend on the file system.
struct MissingCase {
    const char* what;
    // Relative to the game folder; when empty, the test also checks that nothing appeared there.
    std::vector<std::string> gameFolders;
    // Relative to the skin folder. A trailing slash makes a folder instead of a file: "x.ini/" is
    // a folder that merely looks like an ini file.
    std::vector<std::string> skinFiles;
    Lines lines;
};

// GoogleTest finds this by the argument's type and uses it to show the case in its messages.
void PrintTo(const MissingCase& c, std::ostream* out) { *out << c.what; }

class InstallerOutcomes : public Installer, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(InstallerOutcomes, GivesOneLinePerFileAndCreatesNoFolder) {
    const auto& c = GetParam();
    for (const auto& f : c.gameFolders) tree.folder("game/" + f);
    for (const auto& f : c.skinFiles) {
        if (f.back() == '/') tree.folder("lib/car/red/" + f);
        else skinFile("car/red/" + f);
    }
    testsupport::hideDotNames(tree / "lib");
    const auto before = testsupport::namesIn(tree / "game");
    EXPECT_EQ(install("car", "red"), c.lines) << c.what;
    for (const auto& f : c.gameFolders) EXPECT_TRUE(fs::is_directory(game(f)));
    if (c.gameFolders.empty()) {
        EXPECT_EQ(testsupport::namesIn(tree / "game"), before);
    }
    // Fails only if the textures folder exists and the case didn't ask for it. In "car folder
    // without textures" it must still be absent after the run, although a texture was waiting to
    // be copied.
    EXPECT_FALSE(fs::exists(game("Cars/car/textures")) &&
                 std::find(c.gameFolders.begin(), c.gameFolders.end(), "Cars/car/textures") == c.gameFolders.end());
    expectNoTemporaryFiles();
}

// Each file fails by itself: without a textures folder a.ini is still copied and only t.dds gives
// "Error". In the case about the patterns, ten entries give two lines, because dot names, folders,
// deeper files, a texture outside textures and an ini file inside it are passed over without a
// line, not reported as errors.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerOutcomes,
    ::testing::Values(
        MissingCase{
            "game has no folder for the car", {"Cars"}, {"a.ini", "textures/t.dds"}, {"Error a.ini", "Error t.dds"}},
        MissingCase{"game has no Cars folder", {}, {"a.ini", "textures/t.dds"}, {"Error a.ini", "Error t.dds"}},
        MissingCase{
            "car folder without textures", {"Cars/car"}, {"a.ini", "textures/t.dds"}, {"Copied a.ini", "Error t.dds"}},
        MissingCase{"skin without textures", {"Cars/car/textures"}, {"a.ini"}, {"Copied a.ini"}},
        MissingCase{"skin with neither", {"Cars/car/textures"}, {"readme.txt"}, {}},
        MissingCase{"only what the patterns name in the two folders",
                    {"Cars/car/textures"},
                    {"a.ini", ".hidden.ini", "x.ini/", "screen.jpg", "stray.dds", "textures/t.dds",
                     "textures/sub/deep.dds", "textures/misplaced.ini", "textures/.hidden.dds", "textures/f.dds/"},
                    {"Copied a.ini", "Copied t.dds"}},
        MissingCase{"capitals",
                    {"Cars/car/textures"},
                    {"CAPS.INI", "textures/BODY.DDS"},
                    {"Copied CAPS.INI", "Copied BODY.DDS"}}),
    testsupport::NamedByWhat());

TEST_F(Installer, CopiesOnlyRegularFilesAndGoesOnPastTheRest) {
    SKIP_ON_WINDOWS("named pipes and symbolic links: POSIX; test_win32 checks device names");
    tree.folder("game/Cars/car/textures");
    skinFile("car/red/car.ini", "[car]");
    // Opening a pipe for reading normally waits for a writer, and none comes here, so an installer
    // that opened it before checking its kind would hang.
    testsupport::makeFifo(tree / "lib/car/red/pipe.ini");
    skinFile("car/red/textures/body.dds", "body");
    fs::create_symlink(tree / "lib/car/red/textures/body.dds", tree / "lib/car/red/textures/alias.dds");
    // A device that never ends: copying it would go on until the disk was full.
    fs::create_symlink("/dev/zero", tree / "lib/car/red/textures/zero.dds");
    fs::create_symlink(tree / "lib/car/red/textures/gone.dds", tree / "lib/car/red/textures/dangling.dds");
    // Armed before the install, since the pipe and the device could each keep it from returning.
    testsupport::Watchdog watchdog(20);

    const Lines lines = install("car", "red");

    Lines expected;
    for (const char* folder : {"lib/car/red", "lib/car/red/textures"}) {
        for (const auto& entry : fs::directory_iterator(tree / folder)) {
            if (!hasExtension(entry.path(), folder == std::string("lib/car/red") ? ".ini" : ".dds")) continue;
            std::error_code ec;
            // is_regular_file follows links, so alias.dds counts as the texture it points to. Of
            // the six names, car.ini, body.dds and alias.dds are "Copied"; pipe.ini, zero.dds and
            // dangling.dds are "Error". The error code keeps a failed lookup from throwing.
            expected.push_back((fs::is_regular_file(entry.path(), ec) ? "Copied " : "Error ") +
                               entry.path().filename().string());
        }
    }
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(lines, expected);
    // The failed files leave nothing in the game, not even an empty file of their name.
    EXPECT_EQ(testsupport::namesIn(game("Cars/car")), (Lines{"car.ini", "textures"}));
    EXPECT_EQ(testsupport::namesIn(game("Cars/car/textures")), (Lines{"alias.dds", "body.dds"}));
    EXPECT_EQ(readFile(game("Cars/car/textures/alias.dds")), "body");
    expectNoTemporaryFiles();
}

TEST_F(Installer, CopiesFilesOfTheLongestNameTheGameFolderTakes) {
    tree.folder("game/Cars/car/textures");
    const std::string textures = testsupport::narrowName(game("Cars/car/textures"));
    // The name is bounded by both the longest single name and the room the path leaves; the 1 is
    // the separator. The textures folder has the longer path, so a length that fits there also
    // fits the car's folder.
    const std::size_t length =
        std::min(testsupport::kLongestName, testsupport::longestPlainPath() - textures.size() - 1);
    // The 4 is the extension with its dot: for a length of 255, 251 letters and ".ini". At this
    // length, a temporary name made by adding to the file's own name would no longer fit.
    const std::string ini = std::string(length - 4, 'i') + ".ini", dds = std::string(length - 4, 't') + ".dds";
    skinFile("car/red/" + ini, "[car]");
    skinFile("car/red/textures/" + dds, "texture");
    EXPECT_EQ(install("car", "red"), (Lines{"Copied " + ini, "Copied " + dds}));
    EXPECT_EQ(readFile(game("Cars/car/" + ini)), "[car]");
    EXPECT_EQ(readFile(game("Cars/car/textures/" + dds)), "texture");
    EXPECT_EQ(testsupport::namesIn(game("Cars/car/textures")), Lines{dds});
}

// A skin that isn't there is not an error here: no exception and no "Error" line, just an empty
// run.
TEST_F(Installer, MissingSkinFolderGivesNoLines) {
    tree.folder("game/Cars/car/textures");
    EXPECT_EQ(install("car", "gone"), Lines{});
}

TEST_F(Installer, ReplacesFilesOfTheSameNameAndKeepsOthers) {
    tree.folder("game/Cars/car/textures");
    // Longer than the new content, so a copy that wrote over the file without cutting it short
    // would leave a tail behind "red".
    tree.file("game/Cars/car/a.ini", "older, longer content");
    tree.file("game/Cars/car/only_old.ini", "stays");
    skinFile("car/red/a.ini", "red");
    EXPECT_EQ(install("car", "red"), Lines{"Copied a.ini"});
    EXPECT_EQ(readFile(game("Cars/car/a.ini")), "red");
    EXPECT_EQ(readFile(game("Cars/car/only_old.ini")), "stays");

    // A second skin goes over what the first one installed, just as over the game's own file.
    skinFile("car/blue/a.ini", "blue");
    EXPECT_EQ(install("car", "blue"), Lines{"Copied a.ini"});
    EXPECT_EQ(readFile(game("Cars/car/a.ini")), "blue");
}

// The names differ from the usual ones in case: "cars" for Cars and "Textures" for textures, the
// latter in the skin as well. The files have to go into the folders that exist.
TEST_F(Installer, FindsGameAndSkinFoldersInAnotherCase) {
    tree.folder("game/cars/Car/Textures");
    skinFile("Car/red/a.ini");
    skinFile("Car/red/Textures/t.dds");
    EXPECT_EQ(install("Car", "red"), (Lines{"Copied a.ini", "Copied t.dds"}));
    EXPECT_TRUE(fs::exists(game("cars/Car/a.ini")));
    EXPECT_TRUE(fs::exists(game("cars/Car/Textures/t.dds")));
    // A single entry shows that no "Cars" was made beside "cars", where the file system would
    // allow both.
    EXPECT_EQ(testsupport::namesIn(tree / "game"), Lines{"cars"});
}

// The game's files as a game under a compatibility layer finds them: names
// that differ only in case are one file, and keep their own names.
struct SpellingCase {
    const char* what;
    std::vector<std::string> inGame;  // under the game's car folder, before
    std::string inSkin;               // under the skin folder
    bool needsCaseSensitiveNames;     // two names that differ only in case
};

void PrintTo(const SpellingCase& c, std::ostream* out) { *out << c.what; }

class InstallerSpellings : public Installer, public ::testing::WithParamInterface<SpellingCase> {};

TEST_P(InstallerSpellings, ReplaceEveryNameTheGameReadsAsTheFile) {
    const auto& c = GetParam();
    // There the two names would be one file, so the listing could never show both.
    if (c.needsCaseSensitiveNames && testsupport::kWindows) GTEST_SKIP() << "the file system itself ignores case";
    tree.folder("game/Cars/car/textures");
    for (const auto& name : c.inGame) tree.file("game/Cars/car/" + name, "old");
    skinFile("car/red/" + c.inSkin, "new");
    const std::string name = fs::path(c.inSkin).filename().string();
    EXPECT_EQ(install("car", "red"), Lines{"Copied " + name});
    // For "car.ini" the parent path is empty and this is the car's folder itself; for
    // "textures/body.dds" it is the textures folder.
    const fs::path folder = game("Cars/car/" + fs::path(c.inSkin).parent_path().string());
    Lines expectedNames;
    // Only the names already in the game are expected. A body.dds added beside Body.DDS would be
    // one too many.
    for (const auto& inGame : c.inGame) expectedNames.push_back(fs::path(inGame).filename().string());
    std::sort(expectedNames.begin(), expectedNames.end());
    Lines files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // The car's folder also holds the textures folder, which is not one of the names compared.
        if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, expectedNames);
    for (const auto& kept : expectedNames) EXPECT_EQ(readFile(folder / kept), "new") << kept;
    expectNoTemporaryFiles();
}

// In "two other cases" one body.dds replaces the content of both Body.DDS and BODY.dds, gives a
// single line under the skin's spelling, and no body.dds is added.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerSpellings,
    ::testing::Values(
        SpellingCase{"the same name", {"textures/body.dds"}, "textures/body.dds", false},
        SpellingCase{"a texture in another case", {"textures/Body.DDS"}, "textures/body.dds", false},
        SpellingCase{"an ini file in another case", {"Car.INI"}, "car.ini", false},
        SpellingCase{"two other cases", {"textures/Body.DDS", "textures/BODY.dds"}, "textures/body.dds", true},
        SpellingCase{
            "the same name and another case", {"textures/body.dds", "textures/Body.DDS"}, "textures/body.dds", true}),
    testsupport::NamedByWhat());

TEST_F(Installer, ReadOnlyDestinationIsNotReplaced) {
    tree.folder("game/Cars/car/textures");
    tree.file("game/Cars/car/locked.ini", "original");
    // On POSIX, renaming over a file asks for rights on its folder, not on the file, so a copy
    // finished by a rename would replace this one unless its mode were looked at first.
    fs::permissions(game("Cars/car/locked.ini"), fs::perms::owner_read);
    skinFile("car/red/locked.ini", "new");
    skinFile("car/red/textures/t.dds");
    // A refused ini file doesn't stop the run: the texture after it is still copied.
    EXPECT_EQ(install("car", "red"), (Lines{"Error locked.ini", "Copied t.dds"}));
    EXPECT_EQ(readFile(game("Cars/car/locked.ini")), "original");
    expectNoTemporaryFiles();
}

TEST_F(Installer, SourceThatVanishesAfterTheWalkIsAnError) {
    tree.folder("game/Cars/car/textures");
    skinFile("car/red/textures/a.dds");
    skinFile("car/red/textures/b.dds");
    skinFile("car/red/textures/c.dds");
    tree.file("game/Cars/car/textures/a.dds", "old a");
    tree.file("game/Cars/car/textures/b.dds", "old b");
    tree.file("game/Cars/car/textures/c.dds", "old c");
    // After the first copy, the other sources go.
    bool removed = false;
    // Which texture comes first isn't known in advance, so the first line decides: after "Copied
    // b.dds", a.dds and c.dds are removed. This happens while installSkin is still running, and
    // the flag keeps later lines from removing anything more.
    const Lines lines = install("car", "red", [&](const std::string& line) {
        if (removed) return;
        removed = true;
        for (const std::string name : {"a.dds", "b.dds", "c.dds"}) {
            if (line != "Copied " + name) fs::remove(tree / ("lib/car/red/textures/" + name));
        }
    });
    // Three lines although two sources are gone by then: the names have to be gathered before the
    // first copy, or the missing ones would simply be skipped.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("Copied ", 0), 0u);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind("Error ", 0), 0u) << lines[i];
        const std::string name = lines[i].substr(6);
        // "Error a.dds" gives "a.dds", whose content must still be "old a": a source that can't be
        // read must not cost the game its file.
        EXPECT_EQ(readFile(game("Cars/car/textures/" + name)), "old " + name.substr(0, 1));
    }
    expectNoTemporaryFiles();
}

TEST_F(Installer, FullDiskInTheMiddleOfATextureKeepsTheOldTexture) {
    SKIP_ON_WINDOWS("a full disk is simulated with RLIMIT_FSIZE in a forked child");
    tree.folder("game/Cars/car/textures");
    skinFile("car/red/car.ini", "[car]");
    // 2 MiB against the limit of 1 MiB set below, so writing fails partway. The limit applies to
    // each file by itself, and car.ini stays far under it.
    skinFile("car/red/textures/huge.dds", std::string(2 << 20, 'n'));
    const std::string old(4096, 'o');
    tree.file("game/Cars/car/textures/huge.dds", old);
    const fs::path linesFile = tree / "lines.txt";
    // Called by hand because the install runs in a child process, whose memory the parent doesn't
    // see. For the same reason the lines come back through a file, kept outside the game folder so
    // that it isn't taken for a stray one.
    rememberGameFiles();
    const int code = testsupport::runWithFileSizeLimit(1 << 20, [&] {
        // Closed, and so flushed, when the lambda returns, before the parent reads it.
        std::ofstream out(linesFile);
        core::installSkin(gameDir, "car", "red", [&](const std::string& line) { out << line << '\n'; });
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readFile(linesFile), "Copied car.ini\nError huge.dds\n");
    EXPECT_EQ(readFile(game("Cars/car/textures/huge.dds")), old);
    std::istringstream lines(readFile(linesFile));
    // Replays the child's lines, so that car.ini counts as expected in the check that follows.
    for (std::string line; std::getline(lines, line);) noteLine(line);
    expectNoTemporaryFiles();
}

TEST_F(Installer, AFailingStatusLineEndsTheRunWhereItHappened) {
    tree.folder("game/Cars/car/textures");
    skinFile("car/red/textures/a.dds");
    skinFile("car/red/textures/b.dds");
    skinFile("car/red/textures/c.dds");
    Lines lines;
    EXPECT_THROW(core::installSkin(gameDir, "car", "red",
                                   [&](const std::string& line) {
                                       lines.push_back(line);
                                       // Thrown from inside the installer's callback at the second
                                       // line. The exception has to reach the caller unchanged
                                       // rather than become an "Error" line.
                                       if (lines.size() == 2) throw std::runtime_error("Unable to insert a line");
                                   }),
                 std::runtime_error);
    // A line is given once its file is in place, so two textures are there at the throw: both
    // stay, and the third is never started.
    EXPECT_EQ(testsupport::namesIn(game("Cars/car/textures")).size(), 2u);
}

TEST_F(Installer, EmptyGameDirMeansTheRootOfTheFileSystem) {
    // Checked before installing, since the run would otherwise reach into a real folder of this
    // machine.
    if (fs::exists("/Cars") || fs::exists("/cars")) GTEST_SKIP() << "this machine has a /Cars folder";
    skinFile("car/red/a.ini");
    gameDir.clear();
    EXPECT_EQ(install("car", "red"), Lines{"Error a.ini"});
    EXPECT_FALSE(fs::exists("/Cars"));
}

// The cause beside an "Error" line, from the system's error, in a player's words.
TEST(ErrorCause, NamesEachCauseInPlainWords) {
    // Error codes are equal only if their categories are too, so the numbers are wrapped in the
    // platform's own category.
    const auto code = [](int value) { return std::error_code(value, platform::ioCategory()); };
    const std::string held = "Another program is using this file. If the game is running, close it and install again.";
    const std::string denied =
        "You may not write into the game's folder. Give yourself write rights there, or start the tool as a user who "
        "has them, and install again.";
    const std::string full = "The game's drive is full. Make room on it and install again.";
    // Several codes share one sentence, because a player would do the same about each. The last
    // entry is a code without a sentence of its own: its number goes into the text, so that it can
    // still be looked up.
    const std::pair<std::error_code, std::string> cases[] = {
        {code(32), held},  // ERROR_SHARING_VIOLATION: the running game holds its file
        {code(33), held},  // ERROR_LOCK_VIOLATION
        {core::kReadOnlyFile,
         "The game's file is read-only. Make it writable (clear Read-only in its properties) and install again."},
        {platform::error::kDiskFull, full},
        {code(112), full},  // Windows' ERROR_DISK_FULL
        {code(39), full},   // ERROR_HANDLE_DISK_FULL
        {platform::error::kPathNotFound,
         "The game has no folder for this file here (the tool makes no folders). Check that the game folder you "
         "picked is the game's own."},
        {platform::error::kNotFound,
         "The skin's file was gone when it was copied. Check the skin folder and install again."},
        {platform::error::kAccessDenied, denied},
        {code(19), denied},  // a write-protected medium
        {code(206), "The path of the game's file is too long for its drive."},
        {code(1117), "The file could not be written (system error 1117)."},
    };
    for (const auto& [err, expected] : cases) EXPECT_EQ(core::causeInPlayersWords(err), expected) << err.value();
}

// What an install tells beside each line: nothing beside "Copied", the cause
// of the very failure beside "Error", found out where the platform's code alone
// says less (a read-only file is access denied to it; a missing folder and a
// missing file are one code on POSIX).
struct CauseCase {
    std::string what;
    // Runs after the test has laid out the skin's two files and the game's a.ini, so a case only
    // states what differs. The game's textures folder isn't among them: a case that needs it has
    // to make it.
    std::function<void(TempTree&)> arrange;
    std::vector<std::pair<std::string, std::error_code>> lines;  // a line and the error its cause tells
    bool needsLinks = false;
};

class InstallerCauses : public Installer, public ::testing::WithParamInterface<CauseCase> {};

TEST_P(InstallerCauses, GoBesideTheErrorLines) {
    const CauseCase& c = GetParam();
    if (c.needsLinks) SKIP_ON_WINDOWS("a link to nothing stands for a skin file gone: POSIX");
    skinFile("car/red/a.ini");
    skinFile("car/red/textures/t.dds");
    tree.file("game/Cars/car/a.ini", "old a");
    c.arrange(tree);
    std::vector<std::pair<std::string, std::string>> told;
    // This sink takes the cause along with the line, where the other tests take the line alone.
    core::installSkin(gameDir, "car", "red",
                      [&](const std::string& line, const std::string& cause) { told.emplace_back(line, cause); });
    std::vector<std::pair<std::string, std::string>> expected;
    // A default error code has the value 0 and tests false, so the {} beside a "Copied" line
    // stands for an empty cause.
    for (const auto& [line, err] : c.lines) expected.emplace_back(line, err ? core::causeInPlayersWords(err) : "");
    EXPECT_EQ(told, expected);
    // Gives back the write permission one case took away, since Windows won't delete a read-only
    // file. "add" leaves the other permissions as they are.
    fs::permissions(game("Cars/car/a.ini"), fs::perms::owner_all, fs::perm_options::add);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerCauses,
    ::testing::Values(CauseCase{"a read-only game file",
                                [](TempTree& t) {
                                    t.folder("game/Cars/car/textures");
                                    fs::permissions(t / "game/Cars/car/a.ini", fs::perms::owner_read);
                                },
                                {{"Error a.ini", core::kReadOnlyFile}, {"Copied t.dds", {}}}},
                      CauseCase{"a game car folder without textures",
                                [](TempTree&) {},
                                {{"Copied a.ini", {}}, {"Error t.dds", platform::error::kPathNotFound}}},
                      CauseCase{"a skin file gone meanwhile",
                                [](TempTree& t) {
                                    // Needed for the right cause: without this folder the texture
                                    // would fail for want of a destination, not of a source.
                                    t.folder("game/Cars/car/textures");
                                    fs::remove(t / "lib/car/red/textures/t.dds");
                                    // Stands in for a file that vanishes between being listed and
                                    // being copied: the name t.dds is still found in the folder,
                                    // but opening it leads to nothing.
                                    fs::create_symlink(t / "lib/car/red/textures/gone",
                                                       t / "lib/car/red/textures/t.dds");
                                },
                                {{"Copied a.ini", {}}, {"Error t.dds", platform::error::kNotFound}},
                                true}),
    testsupport::NamedByWhat());

}  // namespace
