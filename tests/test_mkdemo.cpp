// The demo library that scripts/run shows a newcomer: its layout must be one
// the tool reads, its previews must decode and look different, and its
// settings must lead to a game folder a skin installs into.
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
#include "tests/support/TempTree.h"
#include "tools/LittleEndian.h"
#include "core/import/import.h"
#include "core/install/installer.h"
#include "core/shared/library.h"
#include "core/picture/picture.h"
#include "platform/fs.h"
#include "core/shared/settings.h"

namespace fs = std::filesystem;
using testsupport::TempTree;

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
            const auto inis = fileNames(folder, "*.ini");
            EXPECT_GE(inis.size(), 1u);
            EXPECT_LE(inis.size(), 2u);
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

// The download imports without a question: its car folder names a demo car.
TEST_F(DemoLibrary, TheDownloadImportsAsANewSkinOfADemoCar) {
    TempTree downloads;
    const fs::path archive = demo::writeDemoDownloads(downloads.root());
    EXPECT_EQ(testsupport::namesIn(downloads.root()), std::vector<std::string>{archive.filename().string()});
    const auto carsBefore = core::carFolders();
    std::vector<std::string> lines;
    const auto result =
        core::importArchive(archive.string(), ".", "", [&](const std::string& line) { lines.push_back(line); });
    ASSERT_EQ(result.status, core::ImportResult::Status::Imported);
    EXPECT_TRUE(result.whole);
    ASSERT_EQ(result.made.size(), 1u);
    const auto& made = result.made[0];
    EXPECT_EQ(lines, std::vector<std::string>{"Imported " + platform::join(made.car, made.skin)});
    EXPECT_EQ(core::carFolders(), carsBefore);
    const auto skins = core::skinFolders(made.car);
    EXPECT_NE(std::find(skins.begin(), skins.end(), made.skin), skins.end());

    const std::string folder = platform::join(made.car, made.skin);
    EXPECT_EQ(fileNames(folder, "*.ini").size(), 2u);
    EXPECT_EQ(fileNames(folder, "*.txt").size(), 0u);
    EXPECT_EQ(fileNames(platform::join(folder, "textures"), "*.dds").size(), 3u);
    auto preview = core::Picture::load(core::skinPicturePath(made.car, made.skin));
    ASSERT_NO_THROW(preview->decode());
    EXPECT_EQ(preview->width(), 640);
    // A skin of its own, not a copy of one the library has.
    for (const auto& skin : skins) {
        if (skin == made.skin) continue;
        auto other = core::Picture::load(core::skinPicturePath(made.car, skin));
        ASSERT_NO_THROW(other->decode());
        EXPECT_GT(differingShare(*preview, *other), 0.03) << skin;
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
