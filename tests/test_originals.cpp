// The game's own files, kept in the library's Original skin folder before an
// install replaces them. Each case checks the whole game folder, the kept
// folder with its contents, and the status lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/RandomBytes.h"
#include "tests/support/CaseName.h"
#include "tests/support/RunInChild.h"
#include "tests/support/Portable.h"
#include "tests/support/StrayFiles.h"
#include "tests/support/TempTree.h"
#include "core/install/installer.h"
#include "core/shared/library.h"
#include "core/install/originals.h"
#include "platform/fs.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempTree;
using Lines = std::vector<std::string>;
using Files = std::map<std::string, std::string>;  // relative path ("/") -> contents

namespace {

const std::string kFormerReadme = core::kOriginalReadme;

// Every regular file under `folder` with its contents.
Files contentsUnder(const fs::path& folder) {
    Files files;
    for (const auto& relative : testsupport::filesUnder(folder)) files[relative] = readFile(folder / relative);
    return files;
}

// What the game's car folder holds before any install.
const Files kGame = {
    {"car.ini", "game car.ini"}, {"textures/body.dds", "game body"}, {"textures/wheels.dds", "game wheels"}};
// Two skins of the car: red adds a texture the game never had.
const Files kRed = {{"car.ini", "red ini"}, {"textures/body.dds", "red body"}, {"textures/decal.dds", "red decal"}};
const Files kBlue = {{"car.ini", "blue ini"}, {"textures/body.dds", "blue body"}};

// `files` with `changes` laid over them.
Files with(Files files, const Files& changes) {
    for (const auto& [path, content] : changes) files[path] = content;
    return files;
}

// What the tool's kept folder of the game's car folder `gameCarFolder` holds
// besides the kept copies; the former version's, of nobody named, for none.
Files keptFolderOf(const Files& kept, const std::string& gameCarFolder) {
    if (gameCarFolder.empty()) return with(kept, {{".glarv-original", ""}, {"README.txt", kFormerReadme}});
    return with(kept, {{".glarv-original", gameCarFolder + "\n"}, {"README.txt", core::originalReadme(gameCarFolder)}});
}

Lines copiedLines(std::initializer_list<const char*> names) {
    Lines lines;
    for (const char* name : names) lines.push_back(std::string("Copied ") + name);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A library in the working directory (lib) and a game beside it, or, for
// the cases that need another volume, on it.
class Originals : public ::testing::Test {
protected:
    TempTree tree;
    fs::path libraryRoot;
    std::string gameDir;

    void SetUp() override {
        libraryRoot = tree / "lib";
        gameDir = tree.folder("game").string();
        tree.enter();
        makeLibrary(libraryRoot);
        resetGame();
    }

    void makeLibrary(const fs::path& root) {
        libraryRoot = root;
        fs::create_directories(root);
        for (const auto& [path, content] : kRed) write(root / "car/red" / path, content);
        for (const auto& [path, content] : kBlue) write(root / "car/blue" / path, content);
        fs::current_path(root);
    }

    static void write(const fs::path& path, const std::string& content) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(content.data(), static_cast<std::streamsize>(content.size()));
    }

    fs::path carFolder(const std::string& game = "game") const { return tree / game / "Cars/car"; }
    // As the installer names it: the game folder as picked, then Cars/car.
    std::string gameCarFolder(const std::string& game = "game") const {
        return platform::join(platform::join((tree / game).string(), "Cars"), "car");
    }
    // The kept folder of the game folder `game` with `kept` in it.
    Files keptFolder(const Files& kept, const std::string& game = "game") const {
        return keptFolderOf(kept, gameCarFolder(game));
    }
    fs::path kept(const std::string& folder = "Original") const { return libraryRoot / "car" / folder; }
    fs::path record() const { return libraryRoot / "car" / core::kInstallRecordFile; }

    void resetGame(const Files& files = kGame) {
        std::error_code ec;
        fs::remove_all(carFolder(), ec);
        fs::create_directories(carFolder() / "textures");
        for (const auto& [path, content] : files) write(carFolder() / path, content);
    }

    // The lines sorted: their order is the installer tests' concern.
    Lines install(const std::string& skin, const std::string& game = "game", core::UnkeptFiles* unkept = nullptr) {
        Lines lines;
        const std::string dir = game == "game" ? gameDir : (tree / game).string();
        auto notKept = core::installSkin(dir, "car", skin, [&](const std::string& line) { lines.push_back(line); });
        if (unkept) *unkept = std::move(notKept);
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    Files game(const std::string& folder = "game") const { return contentsUnder(carFolder(folder)); }
    Files keptFiles(const std::string& folder = "Original") const { return contentsUnder(kept(folder)); }

    // Nothing but the skins, the record and the kept folder in the library.
    void expectOnlyKnownLibraryFiles(const std::set<std::string>& keptFolders = {"Original"}) const {
        std::set<std::string> known;
        for (const auto& [path, content] : kRed) known.insert("car/red/" + path);
        for (const auto& [path, content] : kBlue) known.insert("car/blue/" + path);
        known.insert(std::string("car/") + core::kInstallRecordFile);
        for (const auto& folder : keptFolders) {
            for (const auto& file : testsupport::filesUnder(kept(folder))) known.insert("car/" + folder + "/" + file);
        }
        EXPECT_EQ(testsupport::strayFiles(libraryRoot, known), Lines{});
        EXPECT_EQ(testsupport::strayFiles(carFolder(),
                                          [&] {
                                              std::set<std::string> names;
                                              for (const auto& [path, content] : game()) names.insert(path);
                                              return names;
                                          }()),
                  Lines{});
    }
};

TEST_F(Originals, FirstInstallKeepsTheReplacedGameFilesAndInstallingThemRestoresTheGame) {
    // The game's own files that red replaces are kept; wheels isn't replaced,
    // decal has no original.
    EXPECT_EQ(install("red"), copiedLines({"car.ini", "body.dds", "decal.dds"}));
    const Files originals = {{"car.ini", "game car.ini"}, {"textures/body.dds", "game body"}};
    EXPECT_EQ(keptFiles(), keptFolder(originals));
    EXPECT_EQ(game(), with(kGame, kRed));

    // A second skin over the tool's own files keeps nothing more.
    EXPECT_EQ(install("blue"), copiedLines({"car.ini", "body.dds"}));
    EXPECT_EQ(keptFiles(), keptFolder(originals));
    EXPECT_EQ(game(), with(with(kGame, kRed), kBlue));

    // Installing Original gives the first bytes back; the skin's extra file stays.
    EXPECT_EQ(install("Original"), copiedLines({"car.ini", "body.dds"}));
    EXPECT_EQ(game(), with(kGame, {{"textures/decal.dds", "red decal"}}));
    EXPECT_EQ(keptFiles(), keptFolder(originals));

    // The restored files are the tool's writes now: kept no second time.
    EXPECT_EQ(install("red"), copiedLines({"car.ini", "body.dds", "decal.dds"}));
    EXPECT_EQ(keptFiles(), keptFolder(originals));
    EXPECT_EQ(game(), with(kGame, kRed));
    expectOnlyKnownLibraryFiles();
}

TEST_F(Originals, NothingIsKeptWhenTheGameHasNoFileOfTheName) {
    resetGame({});
    EXPECT_EQ(install("red"), copiedLines({"car.ini", "body.dds", "decal.dds"}));
    EXPECT_FALSE(fs::exists(kept()));
    EXPECT_EQ(game(), kRed);
    expectOnlyKnownLibraryFiles({});
}

TEST_F(Originals, AGameFileInAnotherCaseIsKeptUnderItsOwnName) {
    resetGame({{"Car.INI", "game car.ini"}, {"textures/Body.DDS", "game body"}});
    EXPECT_EQ(install("red"), copiedLines({"car.ini", "body.dds", "decal.dds"}));
    EXPECT_EQ(keptFiles(), keptFolder({{"Car.INI", "game car.ini"}, {"textures/Body.DDS", "game body"}}));
    EXPECT_EQ(install("Original"), copiedLines({"Car.INI", "Body.DDS"}));
    EXPECT_EQ(readFile(carFolder() / "Car.INI"), "game car.ini");
    EXPECT_EQ(readFile(carFolder() / "textures/Body.DDS"), "game body");
}

// A game file that red wrote, changed or not before blue is installed.
struct ChangeCase {
    const char* what;
    std::optional<std::string> content;  // new contents of car.ini; none: as red wrote it
    bool newTime;
    bool kept;  // takes the older kept copy's place, which goes to Also kept
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.what; }

class OriginalsAfterAChange : public Originals, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(OriginalsAfterAChange, AChangedFileOfOursIsKeptInTheOlderCopysPlace) {
    const auto& c = GetParam();
    ASSERT_EQ(install("red"), copiedLines({"car.ini", "body.dds", "decal.dds"}));
    const fs::path ini = carFolder() / "car.ini";
    const auto writtenAt = fs::last_write_time(ini);
    if (c.content) write(ini, *c.content);
    fs::last_write_time(ini, c.newTime ? writtenAt + std::chrono::seconds(10) : writtenAt);

    EXPECT_EQ(install("blue"), copiedLines({"car.ini", "body.dds"})) << c.what;
    Files originals = {{"car.ini", c.kept ? c.content.value_or("red ini") : "game car.ini"},
                       {"textures/body.dds", "game body"}};
    if (c.kept) originals["Also kept/1/car.ini"] = "game car.ini";
    EXPECT_EQ(keptFiles(), keptFolder(originals)) << c.what;
    EXPECT_EQ(game(), with(with(kGame, kRed), kBlue)) << c.what;
    expectOnlyKnownLibraryFiles();
}

INSTANTIATE_TEST_SUITE_P(Cases, OriginalsAfterAChange,
                         ::testing::Values(ChangeCase{"untouched", std::nullopt, false, false},
                                           ChangeCase{"same bytes with a new time", std::nullopt, true, false},
                                           ChangeCase{"same size with a new time", std::string("upd ini"), true, true},
                                           ChangeCase{"a new size", std::string("updated game car.ini"), true, true}),
                         testsupport::NamedByWhat());

// A record that can't be trusted, before or after the first install.
struct RecordCase {
    const char* what;
    bool beforeFirstInstall;
    std::function<std::string(const std::string&)> damage;  // the record's bytes, damaged; nullopt: removed
    bool removed;
};

void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.what; }

class OriginalsWithABadRecord : public Originals, public ::testing::WithParamInterface<RecordCase> {
protected:
    void damageRecord() {
        const auto& c = GetParam();
        if (c.removed) {
            fs::remove(record());
            return;
        }
        write(record(), c.damage(fs::exists(record()) ? readFile(record()) : std::string()));
    }
};

TEST_P(OriginalsWithABadRecord, LosesNothingAndInstallsEveryFile) {
    const auto& c = GetParam();
    if (c.beforeFirstInstall) damageRecord();
    EXPECT_EQ(install("red"), copiedLines({"car.ini", "body.dds", "decal.dds"}));
    if (!c.beforeFirstInstall) damageRecord();
    const Files originals = {{"car.ini", "game car.ini"}, {"textures/body.dds", "game body"}};

    // Nothing known: red's files in the game are a skin's, so the kept copies stay.
    EXPECT_EQ(install("blue"), copiedLines({"car.ini", "body.dds"})) << c.what;
    EXPECT_EQ(keptFiles(), keptFolder(originals)) << c.what;
    EXPECT_EQ(game(), with(with(kGame, kRed), kBlue)) << c.what;
    EXPECT_EQ(install("Original"), copiedLines({"car.ini", "body.dds"})) << c.what;
    EXPECT_EQ(game(), with(kGame, {{"textures/decal.dds", "red decal"}})) << c.what;
    expectOnlyKnownLibraryFiles();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OriginalsWithABadRecord,
    ::testing::Values(
        RecordCase{"missing", false, {}, true},
        RecordCase{"cut to half", false, [](const std::string& b) { return b.substr(0, b.size() / 2); }, false},
        RecordCase{"cut by one byte", false, [](const std::string& b) { return b.substr(0, b.size() - 1); }, false},
        RecordCase{"one byte changed", false,
                   [](const std::string& b) {
                       std::string changed = b;
                       changed[changed.size() / 2] ^= 0x20;
                       return changed;
                   },
                   false},
        RecordCase{"garbage", false, [](const std::string&) { return testsupport::randomBytes(300, 7); }, false},
        RecordCase{"garbage before the first install", true,
                   [](const std::string&) { return std::string("GLARV-INSTALLED 1\n\xff\xff\xff\xff", 22); }, false}),
    testsupport::NamedByWhat());

// ------------------------------------------- game folders, records, hand copies

// The stock files of another game folder of the same car: the game on another
// drive, a second copy of it.
const Files kOtherGame = {
    {"car.ini", "other car.ini"}, {"textures/body.dds", "other body"}, {"textures/wheels.dds", "other wheels"}};
const Files kKeptOfGame = {{"car.ini", "game car.ini"}, {"textures/body.dds", "game body"}};
const Files kKeptOfOther = {{"car.ini", "other car.ini"}, {"textures/body.dds", "other body"}};

// What comes before an install, and what it leaves: the game folder
// installed into, each kept folder (by the game folder it belongs to, ""
// for a former version's folder nobody claimed) and the record's game folders.
struct KeptCase {
    const char* what;
    std::function<void(class OriginalsKeptApart&)> before;
    std::string game, skin;
    Lines lines;
    Files gameAfter;
    std::map<std::string, std::pair<std::string, Files>> kept;  // folder -> (game, kept files)
    std::vector<std::string> recordGames;
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.what; }

class OriginalsKeptApart : public Originals, public ::testing::WithParamInterface<KeptCase> {
public:
    using Originals::gameCarFolder;
    using Originals::kept;
    using Originals::write;

    void SetUp() override {
        Originals::SetUp();
        tree.folder("other game/Cars/car/textures");
        for (const auto& [path, content] : kOtherGame) write(carFolder("other game") / path, content);
    }
    void installed(const std::string& skin, const std::string& game = "game") {
        ASSERT_FALSE(install(skin, game).empty()) << skin << " into " << game;
    }
    void removeRecord() { fs::remove(record()); }
    void cutRecord() { write(record(), readFile(record()).substr(0, fs::file_size(record()) / 2)); }
    void changeTheGamesCarIni(const std::string& content) { write(carFolder() / "car.ini", content); }
    // What the former version left: its record of one game folder, and a
    // kept folder whose marker names nobody.
    void asTheFormerVersionLeftIt(bool withRecord) {
        write(kept() / ".glarv-original", "");
        write(kept() / "README.txt", kFormerReadme);
        if (!withRecord) return removeRecord();
        const std::string present = readFile(record());
        const std::string_view magic = "GLARV-INSTALLED 2\n";
        ASSERT_EQ(present.substr(0, magic.size()), magic);
        ASSERT_EQ(present.substr(magic.size(), 4), std::string("\x01\0\0\0", 4)) << "one game folder";
        const std::string body =
            "GLARV-INSTALLED 1\n" + present.substr(magic.size() + 4, present.size() - magic.size() - 8);
        write(tree / "body", body);
        std::uint32_t crc = 0;
        ASSERT_TRUE(core::crc32OfFile((tree / "body").string(), crc));
        fs::remove(tree / "body");
        std::string former = body;
        for (int i = 0; i < 4; ++i) former.push_back(static_cast<char>(crc >> (8 * i) & 0xff));
        write(record(), former);
        ASSERT_TRUE(core::readRecord("car"));
    }
};

TEST_P(OriginalsKeptApart, EachGameFoldersFilesAreKeptAndNothingIsRefused) {
    const KeptCase& c = GetParam();
    c.before(*this);
    EXPECT_EQ(install(c.skin, c.game), c.lines);
    EXPECT_EQ(game(c.game), c.gameAfter);
    // The library: the skins as they were, and exactly the kept folders expected.
    Files library = contentsUnder(libraryRoot / "car");
    library.erase(core::kInstallRecordFile);
    Files expected;
    for (const auto& [path, content] : kRed) expected["red/" + path] = content;
    for (const auto& [path, content] : kBlue) expected["blue/" + path] = content;
    for (const auto& [folder, owner] : c.kept) {
        const auto& [game, files] = owner;
        for (const auto& [path, content] : keptFolderOf(files, game.empty() ? "" : gameCarFolder(game)))
            expected[folder + "/" + path] = content;
    }
    EXPECT_EQ(library, expected);
    const auto record = core::readRecord("car");
    ASSERT_TRUE(record);
    std::vector<std::string> games;
    for (const auto& folder : record->gameFolders) games.push_back(folder.gameCarFolder);
    std::vector<std::string> expectedGames;
    for (const auto& game : c.recordGames) expectedGames.push_back(gameCarFolder(game));
    EXPECT_EQ(games, expectedGames);
    // Whose files each kept folder holds, as the skin list tells: a former
    // version's folder is the record's first game folder's.
    for (const auto& [folder, owner] : c.kept) {
        EXPECT_EQ(core::keptFolderOwner("car", folder),
                  gameCarFolder(owner.first.empty() ? c.recordGames.front() : owner.first))
            << folder;
    }
    EXPECT_EQ(core::keptFolderOwner("car", "red"), std::nullopt);
}

const Lines kRedLines = copiedLines({"car.ini", "body.dds", "decal.dds"});
const Lines kBlueLines = copiedLines({"car.ini", "body.dds"});
const Files kRedOverGame = with(kGame, kRed);
const Files kBlueOverGame = with(with(kGame, kRed), kBlue);

INSTANTIATE_TEST_SUITE_P(
    Cases, OriginalsKeptApart,
    ::testing::Values(
        KeptCase{"ASecondGameFolder",
                 [](OriginalsKeptApart& t) { t.installed("red"); },
                 "other game",
                 "red",
                 kRedLines,
                 with(kOtherGame, kRed),
                 {{"Original", {"game", kKeptOfGame}}, {"Original (2)", {"other game", kKeptOfOther}}},
                 {"game", "other game"}},
        KeptCase{"BackToTheFirstGameFolder",
                 [](OriginalsKeptApart& t) {
                     t.installed("red");
                     t.installed("red", "other game");
                 },
                 "game",
                 "blue",
                 kBlueLines,
                 kBlueOverGame,
                 {{"Original", {"game", kKeptOfGame}}, {"Original (2)", {"other game", kKeptOfOther}}},
                 {"game", "other game"}},
        KeptCase{"TheSecondGameFoldersKeptFilesGiveItsOwnBack",
                 [](OriginalsKeptApart& t) {
                     t.installed("red");
                     t.installed("red", "other game");
                     t.installed("blue");
                 },
                 "other game",
                 "Original (2)",
                 kBlueLines,
                 with(kOtherGame, {{"textures/decal.dds", "red decal"}}),
                 {{"Original", {"game", kKeptOfGame}}, {"Original (2)", {"other game", kKeptOfOther}}},
                 {"game", "other game"}},
        KeptCase{"ARecordDeletedAndAGameFileChangedByHand",
                 [](OriginalsKeptApart& t) {
                     t.installed("red");
                     t.removeRecord();
                     t.changeTheGamesCarIni("someone else's car.ini");
                 },
                 "game",
                 "blue",
                 kBlueLines,
                 kBlueOverGame,
                 {{"Original", {"game", with(kKeptOfGame, {{"Also kept/1/car.ini", "someone else's car.ini"}})}}},
                 {"game"}},
        KeptCase{"ARecordCutShortAndAGameFileChangedByHand",
                 [](OriginalsKeptApart& t) {
                     t.installed("red");
                     t.cutRecord();
                     t.changeTheGamesCarIni("someone else's car.ini");
                 },
                 "game",
                 "blue",
                 kBlueLines,
                 kBlueOverGame,
                 {{"Original", {"game", with(kKeptOfGame, {{"Also kept/1/car.ini", "someone else's car.ini"}})}}},
                 {"game"}},
        KeptCase{"TwoHandCopiesEachKeptOnceBesideTheFirst",
                 [](OriginalsKeptApart& t) {
                     t.installed("red");
                     t.removeRecord();
                     t.changeTheGamesCarIni("first hand car.ini");
                     t.installed("blue");
                     t.removeRecord();
                     t.changeTheGamesCarIni("second hand car.ini");
                     t.installed("blue");
                     t.removeRecord();
                     t.changeTheGamesCarIni("first hand car.ini");
                 },
                 "game",
                 "blue",
                 kBlueLines,
                 kBlueOverGame,
                 {{"Original",
                   {"game", with(kKeptOfGame, {{"Also kept/1/car.ini", "first hand car.ini"},
                                               {"Also kept/2/car.ini", "second hand car.ini"}})}}},
                 {"game"}},
        KeptCase{
            "AKeptFolderCopiedFromAnotherLibrary",
            [](OriginalsKeptApart& t) {
                for (const auto& [path, content] : keptFolderOf({{"car.ini", "a friend's car.ini"}}, t.gameCarFolder()))
                    t.write(t.kept() / path, content);
            },
            "game",
            "red",
            kRedLines,
            kRedOverGame,
            {{"Original",
              {"game",
               {{"car.ini", "a friend's car.ini"},
                {"textures/body.dds", "game body"},
                {"Also kept/1/car.ini", "game car.ini"}}}}},
            {"game"}},
        KeptCase{"AFormerVersionsRecordAndKeptFolder",
                 [](OriginalsKeptApart& t) {
                     t.installed("red");
                     t.asTheFormerVersionLeftIt(true);
                     // A game update, which only the record tells from a hand copy.
                     t.changeTheGamesCarIni("updated game car.ini");
                 },
                 "game",
                 "blue",
                 kBlueLines,
                 with(kBlueOverGame, {}),
                 {{"Original",
                   {"game", with(kKeptOfGame,
                                 {{"car.ini", "updated game car.ini"}, {"Also kept/1/car.ini", "game car.ini"}})}}},
                 {"game"}},
        KeptCase{"AFormerVersionsKeptFolderIsNotAnotherGameFolders",
                 [](OriginalsKeptApart& t) {
                     t.installed("red");
                     t.asTheFormerVersionLeftIt(true);
                 },
                 "other game",
                 "red",
                 kRedLines,
                 with(kOtherGame, kRed),
                 {{"Original", {"", kKeptOfGame}}, {"Original (2)", {"other game", kKeptOfOther}}},
                 {"game", "other game"}},
        KeptCase{"AFormerVersionsKeptFolderWithoutARecordGoesToTheFirstGameFolderThatNeedsOne",
                 [](OriginalsKeptApart& t) {
                     t.installed("red");
                     t.asTheFormerVersionLeftIt(false);
                 },
                 "other game",
                 "red",
                 kRedLines,
                 with(kOtherGame, kRed),
                 {{"Original",
                   {"other game", with(kKeptOfGame, {{"Also kept/1/car.ini", "other car.ini"},
                                                     {"Also kept/1/textures/body.dds", "other body"}})}}},
                 {"other game"}}),
    testsupport::NamedByWhat());

TEST_F(Originals, AUsersOwnOriginalFolderIsLeftAloneAndTheToolMakesItsOwn) {
    const Files mine = {{"car.ini", "my car.ini"}, {"textures/body.dds", "my body"}, {"notes.txt", "mine"}};
    for (const auto& [path, content] : mine) write(kept() / path, content);
    tree.file("lib/car/Original (2)");  // a file, not a folder: passed over too

    EXPECT_EQ(install("red"), copiedLines({"car.ini", "body.dds", "decal.dds"}));
    const Files originals = {{"car.ini", "game car.ini"}, {"textures/body.dds", "game body"}};
    EXPECT_EQ(keptFiles(), mine);
    EXPECT_EQ(keptFiles("Original (3)"), keptFolder(originals));
    EXPECT_EQ(install("blue"), copiedLines({"car.ini", "body.dds"}));
    EXPECT_EQ(keptFiles(), mine);
    EXPECT_EQ(keptFiles("Original (3)"), keptFolder(originals));
    EXPECT_FALSE(fs::exists(libraryRoot / "car/Original (4)"));
}

// Whatever stands at the kept folder's name makes the keeper take the next
// free number, and the install always ends (under a watchdog: a search that
// retried one name for ever once froze the window).
struct TakenName {
    const char* what;
    std::vector<std::string> taken;  // numbered names made taken, from "Original"
    std::function<void(const fs::path& at, const fs::path& elsewhere)> make;
    std::string expectedFolder;
};

class OriginalsWithTheNameTaken : public Originals, public ::testing::WithParamInterface<TakenName> {};

TEST_P(OriginalsWithTheNameTaken, KeepsInTheNextFreeFolderAndEnds) {
    SKIP_ON_WINDOWS("links and named pipes are made the POSIX way");
    const TakenName& row = GetParam();
    const fs::path elsewhere = tree.folder("elsewhere");
    // An Original folder of ours that a link may lead to: never written through it.
    write(elsewhere / ".glarv-original", "");
    write(elsewhere / "car.ini", "another library's car.ini");
    for (const auto& name : row.taken) row.make(kept(name), elsewhere);
    const Files elsewhereBefore = contentsUnder(elsewhere);

    {
        testsupport::Watchdog watchdog(60);
        EXPECT_EQ(install("red"), copiedLines({"car.ini", "body.dds", "decal.dds"}));
        EXPECT_EQ(install("blue"), copiedLines({"car.ini", "body.dds"}));
    }
    const Files originals = {{"car.ini", "game car.ini"}, {"textures/body.dds", "game body"}};
    EXPECT_EQ(keptFiles(row.expectedFolder), keptFolder(originals));
    EXPECT_EQ(game(), with(with(kGame, kRed), kBlue));
    EXPECT_EQ(contentsUnder(elsewhere), elsewhereBefore);
    // What stood there still does, and nothing else was made beside the kept folder.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(libraryRoot / "car"))
        names.insert(entry.path().filename().string());
    std::set<std::string> expected = {"red", "blue", core::kInstallRecordFile, row.expectedFolder};
    expected.insert(row.taken.begin(), row.taken.end());
    EXPECT_EQ(names, expected);
    for (const auto& name : row.taken) EXPECT_TRUE(fs::symlink_status(kept(name)).type() != fs::file_type::not_found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OriginalsWithTheNameTaken,
    ::testing::Values(
        TakenName{"ADanglingLink",
                  {"Original"},
                  [](const fs::path& at, const fs::path&) { fs::create_symlink("/nonexistent/Original", at); },
                  "Original (2)"},
        TakenName{"ALinkToAnOriginalFolderElsewhere",
                  {"Original"},
                  [](const fs::path& at, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, at); },
                  "Original (2)"},
        TakenName{"ALinkToAFile",
                  {"Original"},
                  [](const fs::path& at, const fs::path& elsewhere) { fs::create_symlink(elsewhere / "car.ini", at); },
                  "Original (2)"},
        TakenName{"ANamedPipe",
                  {"Original"},
                  [](const fs::path& at, const fs::path&) { testsupport::makeFifo(at); },
                  "Original (2)"},
        TakenName{"DanglingLinksAtTheFirstTwoNames",
                  {"Original", "Original (2)"},
                  [](const fs::path& at, const fs::path&) { fs::create_symlink("/nonexistent", at); },
                  "Original (3)"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Originals, TheKeptFolderIsASkinFolderAndTheRecordIsNoCarOrSkin) {
    ASSERT_EQ(install("red").size(), 3u);
    ASSERT_TRUE(fs::exists(record()));
    testsupport::hideDotNames(libraryRoot);
    auto skins = core::skinFolders("car");
    std::sort(skins.begin(), skins.end());
    EXPECT_EQ(skins, (Lines{"Original", "blue", "red"}));
    EXPECT_EQ(core::carFolders(), Lines{"car"});
}

TEST_F(Originals, TheLastInstallIsKnownWhileTheGameStillHasItsFiles) {
    EXPECT_FALSE(core::lastInstallOver(gameDir, "car"));
    const auto before = std::chrono::system_clock::now();
    install("red");
    install("blue");
    const auto last = core::lastInstallOver(gameDir, "car");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->skin, "blue");
    EXPECT_GE(last->when, std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count() - 1);
    // Red's decal isn't blue's: it doesn't matter. Blue's body does.
    write(carFolder() / "textures/decal.dds", "changed");
    EXPECT_TRUE(core::lastInstallOver(gameDir, "car"));
    write(carFolder() / "textures/body.dds", "changed by an update");
    EXPECT_FALSE(core::lastInstallOver(gameDir, "car"));
    // Another game folder knows nothing of it.
    EXPECT_FALSE(core::lastInstallOver(tree.folder("other game").string(), "car"));
}

// ---------------------------------------------------------------- faults

// A folder on another volume for the library, removed afterwards; none
// (an empty path) where there is no other volume.
class OtherVolumeFolder {
public:
    OtherVolumeFolder() {
        if (const fs::path volume = testsupport::otherVolume(); !volume.empty()) folder_.emplace(volume);
    }
    fs::path path() const { return folder_ ? folder_->root() : fs::path(); }

private:
    std::optional<TempTree> folder_;
};

TEST_F(Originals, KeepsByLinkingOnTheGamesVolume) {
    // A second name of the game's file tells whether the kept one is that very file.
    fs::create_hard_link(carFolder() / "textures/body.dds", tree / "witness.dds");
    EXPECT_EQ(install("red"), copiedLines({"car.ini", "body.dds", "decal.dds"}));
    EXPECT_TRUE(fs::equivalent(tree / "witness.dds", kept() / "textures/body.dds"));
    EXPECT_FALSE(fs::equivalent(tree / "witness.dds", carFolder() / "textures/body.dds"));
    EXPECT_EQ(readFile(kept() / "textures/body.dds"), "game body");
}

TEST_F(Originals, KeepsByCopyingOnAnotherVolume) {
    OtherVolumeFolder other;
    if (other.path().empty()) GTEST_SKIP() << "no second file system to write to";
    makeLibrary(other.path() / "lib");
    EXPECT_EQ(install("red"), copiedLines({"car.ini", "body.dds", "decal.dds"}));
    EXPECT_EQ(keptFiles(), keptFolder({{"car.ini", "game car.ini"}, {"textures/body.dds", "game body"}}));
    EXPECT_EQ(install("Original"), copiedLines({"car.ini", "body.dds"}));
    EXPECT_EQ(game(), with(kGame, {{"textures/decal.dds", "red decal"}}));
    expectOnlyKnownLibraryFiles();
}

// Sizes around the copy's block boundaries, as the install's fault tests use.
struct SizedFile {
    std::string path;
    std::size_t oldSize;  // the game's; 0: the game has none
    std::size_t newSize;  // the skin's
};
const std::vector<SizedFile> kSized = {
    {"car.ini", 120, 300},
    {"textures/empty.dds", 64, 0},
    {"textures/small.dds", 5000, 1000},
    {"textures/big.dds", 3 * 65536 + 2 * 4096 + 123, 250000},
    {"textures/new.dds", 0, 700},
};

std::string oldBytes(const SizedFile& f) {
    return testsupport::randomBytes(f.oldSize, 100 + static_cast<unsigned>(f.oldSize));
}
std::string newBytes(const SizedFile& f) {
    return testsupport::randomBytes(f.newSize, 200 + static_cast<unsigned>(f.newSize));
}
std::string nameOf(const SizedFile& f) { return fs::path(f.path).filename().string(); }

// Lines as a child's exit code: bit i set for "Copied" of kSized[i], and
// 0x80 when a line was not one of "Copied"/"Error" + a known name.
int encode(const Lines& lines) {
    int code = 0;
    for (const auto& line : lines) {
        bool known = false;
        for (std::size_t i = 0; i < kSized.size(); ++i) {
            if (line == "Copied " + nameOf(kSized[i])) code |= 1 << i, known = true;
            if (line == "Error " + nameOf(kSized[i])) known = true;
        }
        if (!known) code |= 0x80;
    }
    return lines.size() == kSized.size() ? code : code | 0x80;
}

class OriginalsFaults : public Originals {
protected:
    void SetUp() override {
        Originals::SetUp();
        makeSizedLibrary(libraryRoot);
    }

    void makeSizedLibrary(const fs::path& root) {
        makeLibrary(root);
        fs::remove_all(root / "car");
        for (const auto& f : kSized) write(root / "car/red" / f.path, newBytes(f));
    }

    void resetSizedGame() {
        Files files;
        for (const auto& f : kSized) {
            if (f.oldSize > 0) files[f.path] = oldBytes(f);
        }
        resetGame(files);
        std::error_code ec;
        fs::remove_all(kept(), ec);
        fs::remove(record(), ec);
    }

    int installForCode() {
        try {
            return encode(install("red"));
        } catch (...) {
            return 0xff;
        }
    }

    // After an install that answered `code`: a replaced game file has its old
    // self kept whole; one not replaced is its old self; every kept file is
    // whole; the record reads or is absent; nothing else is left anywhere.
    void check(int code, int expected, const std::string& where) {
        EXPECT_EQ(code, expected) << where;
        for (std::size_t i = 0; i < kSized.size(); ++i) {
            const auto& f = kSized[i];
            const bool copied = code >= 0 && code < 0x80 && (code >> i & 1);
            const fs::path inGame = carFolder() / f.path, inKept = kept() / f.path;
            if (f.oldSize == 0) {
                EXPECT_EQ(fs::exists(inGame), copied) << where << ": " << f.path;
                EXPECT_FALSE(fs::exists(inKept)) << where << ": " << f.path;
            } else {
                EXPECT_EQ(readFile(inGame), copied ? newBytes(f) : oldBytes(f)) << where << ": " << f.path;
                // A kept copy is whole whenever it is there, and there for every replaced file.
                EXPECT_TRUE(!copied || fs::exists(inKept)) << where << ": " << f.path << " replaced, not kept";
                if (fs::exists(inKept)) {
                    EXPECT_EQ(readFile(inKept), oldBytes(f)) << where << ": " << f.path;
                }
            }
            EXPECT_TRUE(!copied || f.oldSize == 0 || fs::exists(kept() / ".glarv-original")) << where;
        }
        if (fs::exists(kept() / "README.txt")) {
            EXPECT_EQ(readFile(kept() / "README.txt"), core::originalReadme(gameCarFolder())) << where;
        }
        EXPECT_TRUE(!fs::exists(record()) || core::readRecord("car")) << where << ": a damaged record";
        // The mark of an unfinished install stays where the record couldn't be written.
        std::set<std::string> known = {std::string("car/") + core::kInstallRecordFile,
                                       std::string("car/") + core::kUnfinishedInstallFile, "car/Original/README.txt",
                                       "car/Original/.glarv-original"};
        std::set<std::string> inGame;
        for (const auto& f : kSized) {
            known.insert("car/red/" + f.path);
            known.insert("car/Original/" + f.path);
            inGame.insert(f.path);
        }
        EXPECT_EQ(testsupport::strayFiles(libraryRoot, known), Lines{}) << where;
        EXPECT_EQ(testsupport::strayFiles(carFolder(), inGame), Lines{}) << where;
    }
};

// Where a game file can't be kept at all, it isn't replaced, and the install
// tells which files and why. Each row runs red's install in a child that
// can't keep (an unprivileged user, a file system of its own) and reports its
// lines, what it couldn't keep, and the library's files as it sees them.
struct UnkeptCase {
    const char* what;
    std::function<void(class OriginalsUnkept&)> arrange;
    std::function<int(class OriginalsUnkept&, const std::function<int()>&)> run;
    Lines lines;
    std::string unkept;                                         // the names and why, as report() words them
    std::map<std::string, std::pair<std::string, Files>> kept;  // folder -> (game, kept files)
    Files alsoInLibrary = {};                                   // more under the car folder
};

void PrintTo(const UnkeptCase& c, std::ostream* out) { *out << c.what; }

const char* reasonWord(core::KeepFailure reason) {
    switch (reason) {
    case core::KeepFailure::ReadOnly: return "read-only";
    case core::KeepFailure::DiskFull: return "disk full";
    case core::KeepFailure::NameRefused: return "name refused";
    case core::KeepFailure::Other: return "other";
    }
    return "?";
}

class OriginalsUnkept : public Originals, public ::testing::WithParamInterface<UnkeptCase> {
public:
    using Originals::gameCarFolder;
    using Originals::kept;
    using Originals::libraryRoot;
    using Originals::makeLibrary;
    using Originals::tree;
    using Originals::write;

    // Every folder and file writable by anyone but what a row takes away.
    void openTheTree() {
        for (auto it = fs::recursive_directory_iterator(tree.root()); it != fs::recursive_directory_iterator(); ++it)
            fs::permissions(it->path(), fs::perms::all);
        fs::permissions(tree.root(), fs::perms::all);
    }
    static constexpr fs::perms kReadOnly =
        fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec;

    // The install of red with everything it tells and leaves in the library,
    // as text, written beside the library where the parent reads it.
    int installAndReport() {
        core::UnkeptFiles unkept;
        std::string report;
        try {
            for (const auto& line : install("red", "game", &unkept)) report += line + "\n";
        } catch (...) {
            report += "threw\n";
        }
        report += "not kept:";
        for (const auto& name : unkept.names) report += " " + name;
        if (!unkept.names.empty()) report += std::string(" (") + reasonWord(unkept.reason) + ")";
        report += "\nlibrary:\n";
        for (const auto& [path, content] : contentsUnder(libraryRoot / "car")) {
            if (path != core::kInstallRecordFile && path != "filler") report += path + ": " + content + "\n";
        }
        write(tree / "report", report);
        return 0;
    }
};

TEST_P(OriginalsUnkept, TheGameFileStaysAndTheInstallSaysWhy) {
    SKIP_ON_WINDOWS("rights and file systems are made the POSIX way in a forked child");
    const UnkeptCase& c = GetParam();
    c.arrange(*this);
    openTheTree();
    int code = 0;
    {
        testsupport::Watchdog watchdog(60);
        code = c.run(*this, [this] { return installAndReport(); });
    }
    if (code == testsupport::kNoSmallFileSystem) GTEST_SKIP() << "no file system of its own can be mounted here";
    ASSERT_EQ(code, 0);
    std::string expected;
    for (const auto& line : c.lines) expected += line + "\n";
    expected += "not kept:" + c.unkept + "\nlibrary:\n";
    Files library = c.alsoInLibrary;
    for (const auto& [path, content] : kRed) library["red/" + path] = content;
    for (const auto& [path, content] : kBlue) library["blue/" + path] = content;
    for (const auto& [folder, owner] : c.kept) {
        for (const auto& [path, content] : keptFolderOf(owner.second, gameCarFolder(owner.first)))
            library[folder + "/" + path] = content;
    }
    for (const auto& [path, content] : library) expected += path + ": " + content + "\n";
    EXPECT_EQ(readFile(tree / "report"), expected);
    // The game's files that couldn't be kept are the game's still.
    const bool allCopied = c.unkept.empty();
    EXPECT_EQ(game(), allCopied ? kRedOverGame : with(kGame, {{"textures/decal.dds", "red decal"}}));
}

const auto kUnprivileged = [](OriginalsUnkept&, const std::function<int()>& body) {
    return testsupport::runUnprivileged(body);
};

INSTANTIATE_TEST_SUITE_P(
    Cases, OriginalsUnkept,
    ::testing::Values(UnkeptCase{"ALibraryThatCantBeWritten",
                                 [](OriginalsUnkept&) {},
                                 [](OriginalsUnkept& t, const std::function<int()>& body) {
                                     // No write bit for anyone: as root the child drops to
                                     // nobody, as another user it is the folder's owner.
                                     fs::permissions(t.libraryRoot / "car", OriginalsUnkept::kReadOnly);
                                     const int code = testsupport::runUnprivileged(body);
                                     fs::permissions(t.libraryRoot / "car", fs::perms::all);
                                     return code;
                                 },
                                 {"Copied decal.dds", "Error body.dds", "Error car.ini"},
                                 " car.ini body.dds (read-only)",
                                 {}},
                      UnkeptCase{"AKeptFolderOfOursThatCantBeWrittenMakesTheNextOne",
                                 [](OriginalsUnkept& t) {
                                     for (const auto& [path, content] : keptFolderOf({}, t.gameCarFolder()))
                                         t.write(t.kept() / path, content);
                                 },
                                 [](OriginalsUnkept& t, const std::function<int()>& body) {
                                     fs::permissions(t.kept(), OriginalsUnkept::kReadOnly);
                                     const int code = kUnprivileged(t, body);
                                     fs::permissions(t.kept(), fs::perms::all);
                                     return code;
                                 },
                                 copiedLines({"car.ini", "body.dds", "decal.dds"}),
                                 "",
                                 {{"Original", {"game", {}}}, {"Original (2)", {"game", kKeptOfGame}}}},
                      UnkeptCase{
                          "AFullFileSystem",
                          [](OriginalsUnkept& t) { t.tree.folder("small"); },
                          [](OriginalsUnkept& t, const std::function<int()>& body) {
                              return testsupport::runInSmallFileSystem((t.tree / "small").string(), 256 << 10, [&] {
                                  t.makeLibrary(t.tree / "small/lib");
                                  // Every page taken: not even a marker file fits.
                                  std::ofstream filler(t.tree / "small/lib/car/filler", std::ios::binary);
                                  const std::string block(4096, 'f');
                                  while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
                                  }
                                  filler.close();
                                  return body();
                              });
                          },
                          {"Copied decal.dds", "Error body.dds", "Error car.ini"},
                          " car.ini body.dds (disk full)",
                          {},
                          // The marker fits where its game folder's path doesn't;
                          // the kept copies don't.
                          {{"Original/.glarv-original", ""}}}),
    testsupport::NamedByWhat());

TEST_F(OriginalsFaults, FullDiskWhileCopyingToAnotherVolumeNeverReplacesAFileUnkept) {
    SKIP_ON_WINDOWS("a full disk is simulated with RLIMIT_FSIZE in a forked child");
    OtherVolumeFolder other;
    if (other.path().empty()) GTEST_SKIP() << "no second file system to write to";
    makeSizedLibrary(other.path() / "lib");
    std::set<std::uint64_t> limits = {0, 1, 4096, 65536, 65537, 1 << 20};
    for (const auto& f : kSized) limits.insert({f.oldSize, f.oldSize + 1, f.newSize, f.newSize + 1});
    if (kSized[0].oldSize > 0) limits.insert(kSized[0].oldSize - 1);
    for (const std::uint64_t limit : limits) {
        resetSizedGame();
        const int code = testsupport::runWithFileSizeLimit(limit, [&] { return installForCode(); });
        int expected = 0;
        for (std::size_t i = 0; i < kSized.size(); ++i) {
            if (kSized[i].newSize <= limit && kSized[i].oldSize <= limit) expected |= 1 << i;
        }
        check(code, expected, "limit " + std::to_string(limit));
    }
}

TEST_F(OriginalsFaults, ALibraryFolderThatCantBeWrittenKeepsEveryGameFileInPlace) {
    SKIP_ON_WINDOWS("needs a forked child that drops its privileges");
    resetSizedGame();
    for (auto it = fs::recursive_directory_iterator(tree.root()); it != fs::recursive_directory_iterator(); ++it)
        fs::permissions(it->path(), fs::perms::all);
    fs::permissions(tree.root(), fs::perms::all);
    // No write bit for anyone: as root the child drops to nobody, as another
    // user it is the folder's owner.
    fs::permissions(libraryRoot / "car",
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    const int code = testsupport::runUnprivileged([&] { return installForCode(); });
    fs::permissions(libraryRoot / "car", fs::perms::all);
    // Only the file the game never had is copied.
    check(code, 1 << 4, "library car folder not writable");
    EXPECT_FALSE(fs::exists(kept()));
}

TEST_F(OriginalsFaults, AKeptCopyThatCantBeRenamedIntoPlaceStopsOnlyItsFile) {
    resetSizedGame();
    ASSERT_EQ(installForCode(), 0x1f);
    // A game update changes one of our files, and a folder stands where its
    // kept copy goes: the link and the copy both fail at the rename.
    write(carFolder() / "textures/small.dds", std::string(5000, 'u'));
    fs::remove(kept() / "textures/small.dds");
    fs::create_directories(kept() / "textures/small.dds/inside");
    const Lines lines = install("red");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Error small.dds"), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("Copied ", 0) == 0; }), 4);
    EXPECT_EQ(readFile(carFolder() / "textures/small.dds"), std::string(5000, 'u'));
    EXPECT_TRUE(fs::is_directory(kept() / "textures/small.dds/inside"));
    fs::remove_all(kept() / "textures/small.dds");
    std::set<std::string> known = {std::string("car/") + core::kInstallRecordFile, "car/Original/README.txt",
                                   "car/Original/.glarv-original"};
    for (const auto& f : kSized) known.insert({"car/red/" + f.path, "car/Original/" + f.path});
    EXPECT_EQ(testsupport::strayFiles(libraryRoot, known), Lines{});
    EXPECT_EQ(testsupport::strayFiles(carFolder(),
                                      [] {
                                          std::set<std::string> names;
                                          for (const auto& f : kSized) names.insert(f.path);
                                          return names;
                                      }()),
              Lines{});
    // Once the way is clear, the update's file is kept over the older copy.
    EXPECT_EQ(installForCode(), 0x1f);
    EXPECT_EQ(readFile(kept() / "textures/small.dds"), std::string(5000, 'u'));
}

TEST_F(OriginalsFaults, ARecordThatCantBeWrittenLosesNothing) {
    resetSizedGame();
    fs::create_directories(record());  // a folder in the way of the record
    EXPECT_EQ(installForCode(), 0x1f);
    EXPECT_TRUE(fs::is_directory(record()));
    // The next install knows nothing, and every game file is a skin's file.
    EXPECT_EQ(installForCode(), 0x1f);
    for (const auto& f : kSized) {
        if (f.oldSize > 0) {
            EXPECT_EQ(readFile(kept() / f.path), oldBytes(f)) << f.path;
        }
    }
    // The mark of the install whose record is missing tells new.dds for the
    // skin's, not an original: installing the originals gives back four files.
    EXPECT_TRUE(fs::exists(libraryRoot / "car" / core::kUnfinishedInstallFile));
    EXPECT_EQ(install("Original").size(), 4u);
    for (const auto& f : kSized) {
        EXPECT_EQ(readFile(carFolder() / f.path), f.oldSize > 0 ? oldBytes(f) : newBytes(f)) << f.path;
    }
}

// The mark an ended install left, read-only so that this install can't write
// its own over it: it still tells that install's files, and goes once the
// record names them.
TEST_F(Originals, AnEndedInstallsMarkThatCantBeRewrittenGoesWithTheRecord) {
    if (testsupport::kWindows) GTEST_SKIP() << "Windows removes no read-only file: such a mark stays";
    ASSERT_EQ(install("red"), copiedLines({"car.ini", "body.dds", "decal.dds"}));
    // Red's install as a crash leaves it: its files replaced, no record.
    fs::remove(record());
    const fs::path mark = libraryRoot / "car" / core::kUnfinishedInstallFile;
    write(mark, "red\n" + gameCarFolder());
    fs::permissions(mark, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    EXPECT_EQ(install("blue"), copiedLines({"car.ini", "body.dds"}));
    EXPECT_FALSE(fs::exists(mark));
    EXPECT_EQ(keptFiles(), keptFolder({{"car.ini", "game car.ini"}, {"textures/body.dds", "game body"}}));
    EXPECT_EQ(game(), with(kGame, with(kBlue, {{"textures/decal.dds", "red decal"}})));
    const auto last = core::lastInstallOver(gameDir, "car");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->skin, "blue");
    expectOnlyKnownLibraryFiles();
}

// What players, the game and a second library do between installs, then
// Original installed: every byte of the game's own files is still somewhere
// in the library, Original restores the newest file the game could have
// written, and older ones wait in Also kept.
struct BetweenInstallsCase {
    const char* what;
    std::function<void(class OriginalsBetweenInstalls&)> actions;
    std::vector<Lines> lines;  // of each install, Original's last
    Files gameAfterOriginal;
    Files keptTree;                      // the library's car folder but the skins, the record, READMEs and markers
    const char* notOnWindows = nullptr;  // why the row is skipped there
};

void PrintTo(const BetweenInstallsCase& c, std::ostream* out) { *out << c.what; }

class OriginalsBetweenInstalls : public Originals, public ::testing::WithParamInterface<BetweenInstallsCase> {
public:
    using Originals::carFolder;
    using Originals::gameCarFolder;
    using Originals::libraryRoot;
    using Originals::tree;
    using Originals::write;

    std::vector<Lines> log;
    void installed(const std::string& skin, const std::string& game = "game") { log.push_back(install(skin, game)); }
    // In the library where the working directory is.
    void enterLibrary(const std::string& name) { makeLibraryOnce(tree / name); }
    fs::path mainLibrary() const { return tree / "lib"; }

private:
    void makeLibraryOnce(const fs::path& root) {
        if (fs::exists(root)) {
            libraryRoot = root;
            fs::current_path(root);
        } else {
            makeLibrary(root);
        }
    }
};

const Lines kBlueOnlyLines = copiedLines({"car.ini", "body.dds"});

TEST_P(OriginalsBetweenInstalls, NoKeptFileIsEverWrittenOverAndOriginalRestoresTheNewest) {
    const auto& c = GetParam();
    if (testsupport::kWindows && c.notOnWindows) GTEST_SKIP() << c.notOnWindows;
    c.actions(*this);
    log.push_back(install("Original"));
    EXPECT_EQ(log, c.lines);
    EXPECT_EQ(game(), c.gameAfterOriginal);

    Files library = contentsUnder(mainLibrary() / "car");
    std::set<std::string> held;
    for (const auto& [path, content] : library) held.insert(content);
    // Kept in the library, or never replaced in the game.
    const Files gameNow = game();
    for (const auto& [path, content] : kGame) {
        const auto there = gameNow.find(path);
        EXPECT_TRUE(held.count(content) || (there != gameNow.end() && there->second == content))
            << "\"" << content << "\" is lost";
    }
    Files keptTree;
    for (const auto& [path, content] : library) {
        const std::string name = fs::path(path).filename().string();
        if (path.starts_with("red/") || path.starts_with("blue/") || name == core::kInstallRecordFile ||
            name == core::kOriginalReadmeFile || name == core::kOriginalMarkerFile)
            continue;
        keptTree[path] = content;
    }
    EXPECT_EQ(keptTree, c.keptTree);
    const auto record = core::readRecord("car");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->gameFolders.size(), 1u) << "one game folder";
}

const Files kRedOverGameButBody = {
    {"car.ini", "game car.ini"}, {"textures/wheels.dds", "game wheels"}, {"textures/decal.dds", "red decal"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, OriginalsBetweenInstalls,
    ::testing::Values(
        BetweenInstallsCase{"AFileCopiedIntoTheGameByHand",
                            [](OriginalsBetweenInstalls& t) {
                                t.installed("red");
                                t.write(t.carFolder() / "textures/body.dds", "downloaded body");
                                t.installed("blue");
                            },
                            {kRedLines, kBlueOnlyLines, kBlueOnlyLines},
                            with(kRedOverGameButBody, {{"textures/body.dds", "downloaded body"}}),
                            {{"Original/car.ini", "game car.ini"},
                             {"Original/textures/body.dds", "downloaded body"},
                             {"Original/Also kept/1/textures/body.dds", "game body"}}},
        // The state a kill leaves after blue wrote body.dds: its mark, the
        // record still red's; then blue re-exported.
        BetweenInstallsCase{"AKillThenTheKilledSkinChanged",
                            [](OriginalsBetweenInstalls& t) {
                                t.installed("red");
                                t.write(t.carFolder() / "textures/body.dds", "blue body");
                                t.write(t.mainLibrary() / "car" / core::kUnfinishedInstallFile,
                                        "blue\n" + t.gameCarFolder());
                                t.write(t.mainLibrary() / "car/blue/textures/body.dds", "blue body, re-exported");
                                t.installed("blue");
                            },
                            {kRedLines, kBlueOnlyLines, kBlueOnlyLines},
                            with(kRedOverGameButBody, {{"textures/body.dds", "blue body"}}),
                            {{"Original/car.ini", "game car.ini"},
                             {"Original/textures/body.dds", "blue body"},
                             {"Original/Also kept/1/textures/body.dds", "game body"}}},
        BetweenInstallsCase{
            "TwoLibrariesOneGame",
            [](OriginalsBetweenInstalls& t) {
                t.installed("red");
                t.enterLibrary("lib2");
                t.write(t.libraryRoot / "car/purple/car.ini", "purple ini");
                t.write(t.libraryRoot / "car/purple/textures/body.dds", "purple body");
                t.installed("purple");
                t.enterLibrary("lib");
                t.installed("blue");
            },
            {kRedLines, kBlueOnlyLines, kBlueOnlyLines, kBlueOnlyLines},
            with(kRedOverGameButBody, {{"car.ini", "purple ini"}, {"textures/body.dds", "purple body"}}),
            {{"Original/car.ini", "purple ini"},
             {"Original/textures/body.dds", "purple body"},
             {"Original/Also kept/1/car.ini", "game car.ini"},
             {"Original/Also kept/1/textures/body.dds", "game body"}}},
        BetweenInstallsCase{"TheSameGameThroughALink",
                            [](OriginalsBetweenInstalls& t) {
                                fs::create_directory_symlink(t.tree / "game", t.tree / "gamelink");
                                t.installed("red");
                                t.installed("blue", "gamelink");
                            },
                            {kRedLines, kBlueOnlyLines, kBlueOnlyLines},
                            with(kGame, {{"textures/decal.dds", "red decal"}}),
                            {{"Original/car.ini", "game car.ini"}, {"Original/textures/body.dds", "game body"}},
                            "symbolic links: POSIX (the junction's row is still to come)"},
        // Kept by a hard link, then not replaced: edited in place afterwards.
        BetweenInstallsCase{"AGameFileTheInstallCouldntReplace",
                            [](OriginalsBetweenInstalls& t) {
                                const fs::path body = t.carFolder() / "textures/body.dds";
                                fs::permissions(body, fs::perms::owner_read | fs::perms::group_read);
                                t.installed("red");
                                fs::permissions(body, fs::perms::owner_read | fs::perms::owner_write);
                                std::fstream(body, std::ios::in | std::ios::out | std::ios::binary) << "EDIT";
                            },
                            {{"Copied car.ini", "Copied decal.dds", "Error body.dds"}, kBlueOnlyLines},
                            with(kRedOverGameButBody, {{"textures/body.dds", "game body"}}),
                            {{"Original/car.ini", "game car.ini"},
                             {"Original/textures/body.dds", "game body"},
                             {"Original/Also kept/1/textures/body.dds", "EDIT body"}},
                            "a hard link shares the read-only attribute, and Windows removes no read-only file: "
                            "there the link can't yet give way to a copy (still to come)"}),
    testsupport::NamedByWhat());

// Smaller faults of keeping, each a row: what happens, then what must hold.
struct SmallerFaultCase {
    const char* what;
    std::function<void(class OriginalsSmallerFaults&)> run;
    const char* notOnWindows = nullptr;  // why the row is skipped there
};

void PrintTo(const SmallerFaultCase& c, std::ostream* out) { *out << c.what; }

class OriginalsSmallerFaults : public Originals, public ::testing::WithParamInterface<SmallerFaultCase> {
public:
    using Originals::game;
    using Originals::install;
    using Originals::kept;
    using Originals::resetGame;
    using Originals::write;
};

TEST_P(OriginalsSmallerFaults, Hold) {
    if (testsupport::kWindows && GetParam().notOnWindows) GTEST_SKIP() << GetParam().notOnWindows;
    GetParam().run(*this);
}

INSTANTIATE_TEST_SUITE_P(Cases, OriginalsSmallerFaults,
                         ::testing::Values(
                             // Under a compatibility layer the game reads either; each keeps its own bytes.
                             SmallerFaultCase{
                                 "BothSpellingsOfATextureInTheGameGetTheirOwnBack",
                                 [](OriginalsSmallerFaults& t) {
                                     const Files game = with(kGame, {{"textures/Body.DDS", "game Body"}});
                                     t.resetGame(game);
                                     EXPECT_EQ(t.install("red"), copiedLines({"car.ini", "body.dds", "decal.dds"}));
                                     EXPECT_EQ(t.install("Original"), copiedLines({"car.ini", "body.dds", "Body.DDS"}));
                                     EXPECT_EQ(t.game(), with(game, {{"textures/decal.dds", "red decal"}}));
                                 },
                                 "the file system itself ignores case"},
                             // A folder named Original of the player's: the tool's is "Original (2)".
                             SmallerFaultCase{"TheReadmeOfOriginal2NamesNoOtherFolderToChoose",
                                              [](OriginalsSmallerFaults& t) {
                                                  t.write(t.kept() / "notes.txt", "mine");
                                                  ASSERT_FALSE(t.install("red").empty());
                                                  const std::string readme =
                                                      readFile(t.kept("Original (2)") / core::kOriginalReadmeFile);
                                                  EXPECT_NE(readme.find("choose this folder"), std::string::npos);
                                                  EXPECT_EQ(readme.find("\"Original\""), std::string::npos) << readme;
                                              }}),
                         testsupport::NamedByWhat());

}  // namespace
