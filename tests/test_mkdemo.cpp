// The demo library that scripts/run shows a newcomer: its layout must be one
// the tool reads, its previews must decode and look different, its settings
// must lead to a game folder whose own files an install keeps and gives back,
// and each of its downloads must do what the guide says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "mkdemo/DemoLibrary.h"
#include "mkdemo/DemoPictures.h"
#include "tests/support/StrayFiles.h"
#include "tests/support/TempTree.h"
#include "tools/LittleEndian.h"
#include "core/import/batch.h"
#include "core/import/import.h"
#include "core/install/installer.h"
#include "core/shared/library.h"
#include "core/picture/picture.h"
#include "platform/fs.h"
#include "core/shared/settings.h"

namespace fs = std::filesystem;
using testsupport::TempTree;
using Files = std::map<std::string, std::string>;  // relative path ("/") -> bytes

namespace {

std::vector<std::string> fileNames(const std::string& folder, const char* pattern) {
    std::vector<platform::DirEntry> entries;
    // A folder that isn't there holds no files, as an install sees it.
    (void)platform::walk(folder, pattern, platform::Mask::AnyFile, entries);
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        if (!entry.isFolder) names.push_back(entry.name);
    }
    return names;
}

// Share of pixels where some channel differs by more than a faint shade.
double differingShare(const core::Picture& a, const core::Picture& b) {
    const std::size_t count = static_cast<std::size_t>(a.width()) * static_cast<std::size_t>(a.height());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = a.pixels()[i];
        const std::uint32_t q = b.pixels()[i];
        for (int shift : {0, 8, 16}) {
            if (std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)) > 48) {
                ++differing;
                break;
            }
        }
    }
    return double(differing) / double(count);
}

// The words the designer placed on a picture of the demo's font: each dot's
// middle is dark where the letter has a dot and light where it hasn't; the
// words are centred across the picture.
struct Words {
    const char* text;
    int scale;    // pixels a dot
    int centreY;  // the row of the letters' middle
};

int misplacedDots(const core::Picture& picture, const Words& words) {
    const auto dark = [&](int x, int y) {
        const std::uint32_t p =
            picture.pixels()[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width()) +
                             static_cast<std::size_t>(x)];
        return (((p >> 16) & 0xff) * 3 + ((p >> 8) & 0xff) * 6 + (p & 0xff)) / 10 < 96;
    };
    const std::string text = words.text;
    const int left = (picture.width() - (static_cast<int>(text.size()) * 6 - 1) * words.scale) / 2;
    const int top = words.centreY - 7 * words.scale / 2;
    int misplaced = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const demo::Glyph letter = demo::glyph(text[i]);
        for (int row = 0; row < 7; ++row) {
            for (int column = 0; column < 6; ++column) {
                const bool ink = column < 5 && (letter[static_cast<std::size_t>(row)] >> (4 - column)) & 1;
                const int x = left + (static_cast<int>(i) * 6 + column) * words.scale + words.scale / 2;
                const int y = top + row * words.scale + words.scale / 2;
                if (dark(x, y) != ink) ++misplaced;
            }
        }
    }
    return misplaced;
}

class DemoLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        demo::writeDemoLibrary(library.root(), game.root());
        library.enter();
    }

    TempTree library;
    TempTree game;
};

TEST_F(DemoLibrary, HasCarsWithSkinsOfIniFilesAndDdsTextures) {
    const auto cars = core::carFolders();
    ASSERT_GE(cars.size(), 3u);
    ASSERT_LE(cars.size(), 4u);
    for (const auto& car : cars) {
        SCOPED_TRACE(car);
        const auto skins = core::skinFolders(car);
        EXPECT_GE(skins.size(), 2u);
        EXPECT_LE(skins.size(), 4u);
        for (const auto& skin : skins) {
            SCOPED_TRACE(skin);
            const std::string folder = platform::join(car, skin);
            // A paint-only skin has no .ini; the others replace the car's own.
            const auto inis = fileNames(folder, "*.ini");
            EXPECT_LE(inis.size(), 1u);
            for (const auto& ini : inis) {
                EXPECT_FALSE(testsupport::readFile(platform::join(folder, ini)).empty()) << ini;
            }
            const std::string textures = platform::join(folder, "textures");
            const auto dds = fileNames(textures, "*.dds");
            ASSERT_FALSE(dds.empty());
            for (const auto& name : dds) {
                SCOPED_TRACE(name);
                // A 32-bit uncompressed texture: magic, 124-byte header, width x height pixels.
                const std::string bytes = testsupport::readFile(platform::join(textures, name));
                ASSERT_GE(bytes.size(), 128u);
                EXPECT_EQ(bytes.substr(0, 4), "DDS ");
                EXPECT_EQ(fixtures::le::read32(bytes, 4), 124u);
                EXPECT_EQ(fixtures::le::read32(bytes, 88), 32u);
                const std::size_t height = fixtures::le::read32(bytes, 12);
                const std::size_t width = fixtures::le::read32(bytes, 16);
                EXPECT_EQ(bytes.size(), 128 + width * height * 4);
            }
        }
    }
}

TEST_F(DemoLibrary, PreviewsDecodeAndDifferAndExactlyOneSkinHasNone) {
    std::map<std::string, std::unique_ptr<core::Picture>> previews;
    std::vector<std::string> withoutPreview;
    for (const auto& car : core::carFolders()) {
        for (const auto& skin : core::skinFolders(car)) {
            const std::string path = core::skinPicturePath(car, skin);
            if (!fs::exists(path)) {
                withoutPreview.push_back(path);
                continue;
            }
            auto picture = core::Picture::load(path);
            ASSERT_NO_THROW(picture->decode()) << path;
            EXPECT_EQ(picture->width(), 640) << path;
            EXPECT_EQ(picture->height(), 480) << path;
            previews[path] = std::move(picture);
        }
    }
    EXPECT_EQ(withoutPreview.size(), 1u);

    auto fallback = core::Picture::load(core::fallbackPicturePath());
    ASSERT_NO_THROW(fallback->decode());
    ASSERT_EQ(fallback->width(), 640);
    ASSERT_EQ(fallback->height(), 480);
    previews["no_screen.jpg"] = std::move(fallback);

    // Every two pictures tell apart at a glance: a good part of them differs
    // by more than a shade.
    for (auto a = previews.begin(); a != previews.end(); ++a) {
        for (auto b = std::next(a); b != previews.end(); ++b) {
            EXPECT_GT(differingShare(*a->second, *b->second), 0.03) << a->first << " vs " << b->first;
        }
    }
}

// A grey box alone reads as a broken picture: the fallback says what it means.
TEST_F(DemoLibrary, FallbackPictureSaysInWordsThatTheSkinHasNoPreview) {
    auto picture = core::Picture::load(core::fallbackPicturePath());
    ASSERT_NO_THROW(picture->decode());
    for (const Words& words : {Words{"NO PREVIEW", 9, 200}, Words{"FOR THIS SKIN", 5, 290}}) {
        EXPECT_EQ(misplacedDots(*picture, words), 0) << words.text;
    }
    // And the check tells a plain grey stretch from words: where the picture
    // has none, most of the letters' dots are missing.
    EXPECT_GT(misplacedDots(*picture, {"NO PREVIEW", 9, 120}), 40);
}

TEST_F(DemoLibrary, SettingsHoldTheGameFolderThatHasEveryCar) {
    const std::string gamePath = game.root().string();
    ASSERT_LE(gamePath.size(), core::kGameDirMax);

    const std::string record = testsupport::readFile("settings.dat");
    ASSERT_EQ(record.size(), core::kRecordSize);
    EXPECT_EQ(static_cast<unsigned char>(record[0]), gamePath.size());
    EXPECT_EQ(record.substr(1, gamePath.size()), gamePath);
    EXPECT_EQ(record.find_first_not_of('\0', 1 + gamePath.size()), std::string::npos);

    core::GameDirRecord loaded;
    ASSERT_TRUE(core::loadSettings(loaded));
    EXPECT_EQ(loaded.value(), gamePath);

    EXPECT_TRUE(fs::is_regular_file(game / "glarv.exe"));
    for (const auto& car : core::carFolders()) {
        const std::string carFolder = platform::join(platform::join(gamePath, "Cars"), car);
        EXPECT_TRUE(platform::isFolder(carFolder)) << car;
        EXPECT_TRUE(platform::isFolder(platform::matchLastNameIgnoringCase(platform::join(carFolder, "textures"))))
            << car;
    }
}

TEST_F(DemoLibrary, EverySkinInstallsIntoTheDemoGame) {
    core::GameDirRecord settings;
    ASSERT_TRUE(core::loadSettings(settings));
    for (const auto& car : core::carFolders()) {
        for (const auto& skin : core::skinFolders(car)) {
            SCOPED_TRACE(car + "/" + skin);
            std::vector<std::string> lines;
            core::installSkin(settings.value(), car, skin, [&](const std::string& line) { lines.push_back(line); });
            const std::size_t files = fileNames(platform::join(car, skin), "*.ini").size() +
                                      fileNames(platform::join(platform::join(car, skin), "textures"), "*.dds").size();
            EXPECT_EQ(lines.size(), files);
            for (const auto& line : lines) EXPECT_EQ(line.rfind("Copied ", 0), 0u) << line;
        }
    }
}

TEST_F(DemoLibrary, WritingAgainOverAnExistingDemoKeepsItWhole) {
    auto before = core::carFolders();
    ASSERT_NO_THROW(demo::writeDemoLibrary(library.root(), game.root()));
    auto after = core::carFolders();
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after);
    core::GameDirRecord settings;
    ASSERT_TRUE(core::loadSettings(settings));
    EXPECT_EQ(settings.value(), game.root().string());
}

// Every file under `folder` with its bytes, the textures folder spelt
// "textures" whatever its case in the game.
Files filesOf(const fs::path& folder) {
    Files files;
    for (std::string relative : testsupport::filesUnder(folder)) {
        std::string bytes = testsupport::readFile(folder / relative);
        if (relative.rfind("Textures/", 0) == 0) relative[0] = 't';
        files[relative] = std::move(bytes);
    }
    return files;
}

// Each car's first install keeps the game's files its skins replace, later
// installs keep nothing more, and installing Original gives the car its
// files back, as the kept folder's README.txt says; a texture a skin added
// stays, as it says too.
TEST_F(DemoLibrary, TheFirstInstallKeepsTheCarsOwnFilesAndOriginalBringsThemBack) {
    core::GameDirRecord settings;
    ASSERT_TRUE(core::loadSettings(settings));
    const std::string gameDir = settings.value();
    for (const auto& car : core::carFolders()) {
        SCOPED_TRACE(car);
        const fs::path gameCar = game / "Cars" / car;
        const Files stock = filesOf(gameCar);
        ASSERT_GE(stock.size(), 5u);

        Files replaced, added, last;
        const auto skins = core::skinFolders(car);
        for (const auto& skin : skins) {
            SCOPED_TRACE(skin);
            Files files = filesOf(fs::path(car) / skin);
            files.erase("screen.jpg");
            for (const auto& [name, bytes] : files) {
                if (stock.count(name)) replaced[name] = stock.at(name);
                else added[name] = bytes;
            }
            std::vector<std::string> lines;
            core::installSkin(gameDir, car, skin, [&](const std::string& line) { lines.push_back(line); });
            for (const auto& line : lines) EXPECT_EQ(line.rfind("Copied ", 0), 0u) << line;
            EXPECT_EQ(lines.size(), files.size());
            for (const auto& [name, bytes] : files) last[name] = bytes;
        }
        // A realistic subset: some of the car's files, and some the game lacks.
        EXPECT_GT(replaced.size(), 1u);
        EXPECT_LT(replaced.size(), stock.size());
        EXPECT_FALSE(added.empty());
        Files installed = stock;
        for (const auto& [name, bytes] : last) installed[name] = bytes;
        EXPECT_EQ(filesOf(gameCar), installed);

        const std::string gameCarFolder = core::gameCarFolder(gameDir, car);
        Files kept = replaced;
        kept[".glarv-original"] = gameCarFolder + "\n";
        kept["README.txt"] = core::originalReadme(gameCarFolder);
        EXPECT_EQ(filesOf(fs::path(car) / "Original"), kept);
        // The README ends with the game folder the files come from.
        const std::string readme = kept["README.txt"];
        EXPECT_EQ(readme.substr(readme.rfind("\r\n", readme.size() - 3) + 2), gameCarFolder + "\r\n");

        std::vector<std::string> lines;
        core::installSkin(gameDir, car, "Original", [&](const std::string& line) { lines.push_back(line); });
        EXPECT_EQ(lines.size(), replaced.size());
        Files restored = stock;
        for (const auto& [name, bytes] : added) restored[name] = last.at(name);
        EXPECT_EQ(filesOf(gameCar), restored);
    }
}

// What each demo download does when dropped with no car chosen, as the
// import window's worker runs it: imported at once, or the question which
// car with the guess chosen (or none), or refused. Then answered with the
// car it is for. The guide's table of the demo's downloads is this one.
struct DownloadRow {
    const char* file;
    const char* forCar;                 // the car it is made for; empty: none
    const char* importedWithoutAsking;  // the car, when it names its car folder
    const char* askedWith;              // the car the question has chosen; empty: none
    std::vector<std::string> lines;     // of the drop, besides "Importing"
    std::vector<std::string> made;      // once the question is answered with forCar
};

TEST_F(DemoLibrary, EachDownloadIsImportedOrAskedForAsTheGuideSays) {
    TempTree downloads;
    const auto written = demo::writeDemoDownloads(downloads.root());
    const std::vector<DownloadRow> rows = {
        {"Midnight Hatch.zip", "rally_hatch", "", "rally_hatch", {}, {"rally_hatch/Midnight Hatch"}},
        {"GT3 Season Pack.zip",
         "glarv_gt3",
         "glarv_gt3",
         "",
         {"Imported glarv_gt3/silver_arrow_1", "Imported glarv_gt3/purple_haze_17"},
         {"glarv_gt3/silver_arrow_1", "glarv_gt3/purple_haze_17"}},
        {"Papaya Open Wheeler.zip", "open_wheeler", "", "open_wheeler", {}, {"open_wheeler/Papaya Open Wheeler"}},
        {"Night Lights.zip", "glarv_gt3", "", "", {}, {"glarv_gt3/Night Lights"}},
        {"notes.txt", "", "", "", {"Not an archive notes.txt"}, {}},
    };
    std::vector<std::string> files;
    for (const auto& path : written) files.push_back(path.filename().string());
    std::vector<std::string> tabled;
    for (const auto& row : rows) tabled.push_back(row.file);
    ASSERT_EQ(files, tabled);
    const auto carsBefore = core::carFolders();
    std::vector<core::ImportedSkin> imported;

    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string archive = (downloads / row.file).string();
        std::vector<std::string> lines, made;
        bool asked = false;
        std::string askedWith;
        core::BatchHooks hooks;
        hooks.line = [&](const std::string& line) {
            if (line.rfind("Importing ", 0) != 0) lines.push_back(line);
        };
        hooks.made = [&](const core::ImportedSkin& skin) {
            made.push_back(skin.car + "/" + skin.skin);
            imported.push_back(skin);
        };
        hooks.carRule = core::CarRule::Asked;
        hooks.needsCar = [&](std::size_t, const std::string& likely) {
            asked = true;
            askedWith = likely;
        };
        core::importBatch({{archive}}, ".", "", hooks);
        // The lines join car and skin with the platform's separator, the table with "/".
        for (auto& line : lines) std::replace(line.begin(), line.end(), platform::kSeparator, '/');
        EXPECT_EQ(lines, row.lines);
        const bool importedAtOnce = *row.importedWithoutAsking != 0;
        EXPECT_EQ(asked, !importedAtOnce && *row.forCar != 0);
        EXPECT_EQ(askedWith, row.askedWith);
        if (importedAtOnce) {
            EXPECT_EQ(made, row.made);
            continue;
        }
        EXPECT_TRUE(made.empty());
        if (!asked) continue;
        hooks.carRule = core::CarRule::Given;
        core::importBatch({{archive}}, ".", row.forCar, hooks);
        EXPECT_EQ(made, row.made);
    }

    // Each made skin is one of its own: its read-me left out, its preview
    // unlike every other skin's of its car.
    EXPECT_EQ(core::carFolders(), carsBefore);
    for (const auto& made : imported) {
        SCOPED_TRACE(made.car + "/" + made.skin);
        const std::string folder = platform::join(made.car, made.skin);
        EXPECT_EQ(fileNames(folder, "*.txt").size(), 0u);
        auto preview = core::Picture::load(core::skinPicturePath(made.car, made.skin));
        ASSERT_NO_THROW(preview->decode());
        EXPECT_EQ(preview->width(), 640);
        for (const auto& skin : core::skinFolders(made.car)) {
            if (skin == made.skin || !fs::exists(core::skinPicturePath(made.car, skin))) continue;
            auto other = core::Picture::load(core::skinPicturePath(made.car, skin));
            ASSERT_NO_THROW(other->decode());
            EXPECT_GT(differingShare(*preview, *other), 0.03) << skin;
        }
    }
}

TEST(DemoLibraryPaths, GameFolderTooLongForTheSettingsRecordWritesNothing) {
    TempTree tree;
    const fs::path library = tree / "library";
    const fs::path game = tree.root() / std::string(120, 'g');
    EXPECT_THROW(demo::writeDemoLibrary(library, game), std::runtime_error);
    EXPECT_FALSE(fs::exists(library));
    EXPECT_FALSE(fs::exists(game));
}

TEST(DemoLibraryPaths, RelativeGameFolderIsStoredAbsoluteAndNormal) {
    TempTree tree;
    tree.enter();
    demo::writeDemoLibrary("demo/library", "demo/library/../game/");
    core::GameDirRecord settings;
    ASSERT_TRUE(core::loadSettings(settings, "demo/library/settings.dat"));
    EXPECT_EQ(settings.value(), (tree.root() / "demo" / "game").string());
    EXPECT_TRUE(fs::is_regular_file(tree / "demo/game/glarv.exe"));
}

}  // namespace
