// Which car a skin is for, from its files' names: a small game folder and
// library, and skins against them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/plan/car_guess.h"
#include "core/shared/settings.h"
#include "platform/fs.h"
#include "tests/support/TempTree.h"

namespace {

using Names = std::vector<std::string>;

// Three cars in the game, each with its own names and a few shared ones
// (lights.ini, glass.dds, wheels.dds), one name every car holds (common.ini),
// and a car the game lacks whose skin is in the library.
class CarGuess : public ::testing::Test {
protected:
    testsupport::TempTree tree;

    void SetUp() override {
        for (const char* file : {"m3.ini", "lights.ini", "common.ini", "textures/m3_body.dds", "textures/m3_decals.dds",
                                 "textures/glass.dds", "textures/wheels.dds"})
            tree.file(std::string("game/Cars/bmw_m3/") + file);
        // Another case than the installer asks for: it finds them anyway.
        for (const char* file : {"R8.INI", "lights.ini", "common.ini", "TEXTURES/r8_body.dds", "TEXTURES/Glass.DDS",
                                 "TEXTURES/wheels.dds"})
            tree.file(std::string("game/Cars/audi_r8/") + file);
        for (const char* file :
             {"500.ini", "lights.ini", "common.ini", "textures/body.dds", "textures/glass.dds", "textures/wheels.dds"})
            tree.file(std::string("game/Cars/fiat_500/") + file);
        // A file of the wrong kind or place tells nothing.
        tree.file("game/Cars/fiat_500/notes.txt");
        tree.file("game/Cars/fiat_500/textures/delta.ini");
        for (const char* car : {"bmw_m3", "audi_r8", "fiat_500"}) tree.folder(std::string("lib/") + car);
        tree.file("lib/bmw_m3/Red/m3.ini");
        tree.file("lib/bmw_m3/Red/textures/m3_body.dds");
        tree.file("lib/lancia/Martini/delta.ini");
        tree.file("lib/lancia/Martini/common.ini");
        tree.file("lib/lancia/Martini/textures/delta_body.dds");
        tree.file("lib/lancia/Martini/screen.jpg");
        // The game's folder of a car holding none of its files: its skins tell.
        tree.file("game/Cars/lancia/readme.txt");
    }

    std::string lib() const { return (tree / "lib").string(); }
    std::string game() const { return (tree / "game").string(); }
};

struct GuessCase {
    const char* name;
    Names skinFiles;
    bool withGame;
    std::string likely;  // empty: none clearly leads
};

TEST_F(CarGuess, TheCarThatClearlyLeadsIsTheLikelyOne) {
    const std::vector<GuessCase> cases = {
        {"exact match", {"m3.ini", "textures/m3_body.dds", "textures/m3_decals.dds"}, true, "bmw_m3"},
        {"a clear lead over shared names", {"m3.ini", "textures/m3_body.dds", "textures/glass.dds"}, true, "bmw_m3"},
        {"a tie of shared names", {"textures/glass.dds", "textures/wheels.dds"}, true, ""},
        {"a lead short of twice the runner-up",
         {"textures/m3_body.dds", "textures/glass.dds", "textures/wheels.dds"},
         true,
         ""},
        {"a name every car holds is not counted", {"common.ini", "textures/glass.dds", "r8.ini"}, true, "audi_r8"},
        {"names in another case", {"M3.INI", "textures/M3_Body.DDS"}, true, "bmw_m3"},
        {"the game's folders in another case", {"r8.ini", "textures/r8_body.dds"}, true, "audi_r8"},
        {"a car only in the library", {"delta.ini", "textures/delta_body.dds"}, true, "lancia"},
        {"no game folder: the library's skins", {"m3.ini", "textures/m3_body.dds"}, false, "bmw_m3"},
        {"no game folder: the game's names tell nothing", {"r8.ini", "textures/r8_body.dds"}, false, ""},
        {"a texture's name as a top file is another name", {"m3_body.dds", "textures/m3.ini"}, true, ""},
        {"no name of any car", {"livery.ini", "textures/livery.dds"}, true, ""},
        {"no names at all", {}, true, ""},
    };
    const auto withGame = core::knownCars(lib(), game());
    const auto withoutGame = core::knownCars(lib(), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(core::likelyCar(c.withGame ? withGame : withoutGame, c.skinFiles), c.likely);
    }
}

TEST_F(CarGuess, AChosenCarIsDoubtedOnlyWhenAnotherClearlyLeadsAndItMatchesNothing) {
    struct Case {
        const char* name;
        std::string given;
        Names skinFiles;
        std::string other;
    };
    const Names bmwSkin = {"m3.ini", "textures/m3_body.dds", "textures/glass.dds"};
    const std::vector<Case> cases = {
        {"another car's skin", "fiat_500", {"m3.ini", "textures/m3_body.dds"}, "bmw_m3"},
        {"its own skin", "bmw_m3", bmwSkin, ""},
        {"a name of the chosen car's among them", "audi_r8", bmwSkin, ""},
        {"no car clearly leads", "lancia", {"textures/glass.dds", "textures/wheels.dds"}, ""},
        {"names of no car", "fiat_500", {"livery.ini"}, ""},
        {"a car the library lacks", "ferrari", {"m3.ini"}, ""},
    };
    const auto known = core::knownCars(lib(), game());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(core::otherLikelyCar(known, c.given, c.skinFiles), c.other);
    }
}

TEST_F(CarGuess, TheGameFolderIsTheOneSettingsDatHolds) {
    EXPECT_EQ(core::gameDirOfLibrary(lib()), "") << "no settings.dat";
    core::GameDirRecord record;
    record.assign(game());
    core::saveSettings(record, platform::join(lib(), core::kSettingsFile));
    EXPECT_EQ(core::gameDirOfLibrary(lib()), game());
    // The library's cars, each once, with the game's names where the game has the car.
    const auto known = core::knownCars(lib(), core::gameDirOfLibrary(lib()));
    ASSERT_EQ(known.size(), 4u);
    for (const auto& car : known) {
        SCOPED_TRACE(car.car);
        if (car.car == "audi_r8") {
            EXPECT_EQ(car.files, (std::set<std::string>{"r8.ini", "lights.ini", "common.ini", "textures/r8_body.dds",
                                                        "textures/glass.dds", "textures/wheels.dds"}));
        }
        if (car.car == "lancia") {
            EXPECT_EQ(car.files, (std::set<std::string>{"delta.ini", "common.ini", "textures/delta_body.dds"}));
        }
    }
}

}  // namespace
