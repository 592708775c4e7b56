/*
 * Builds small car and skin folders in a temporary tree and checks what the core listing and
 * picture lookups return for them. SetUp enters the tree first, so the lookups can work with
 * relative names. Expected lists are read from the disk at run time, because the order of folder
 * entries belongs to the file system; a fixed count beside them catches a listing that goes wrong
 * on both sides alike.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/Portable.h"
#include "tests/support/ReaddirOrder.h"
#include "tests/support/TempTree.h"
#include "core/shared/library.h"
#include "platform/fs.h"

namespace fs = std::filesystem;
using testsupport::foldersInReaddirOrder;
using testsupport::TempTree;

namespace {

class Library : public ::testing::Test {
protected:
    TempTree tree;
    void SetUp() override { tree.enter(); }
};

TEST_F(Library, CarListHoldsVisibleFoldersInFileSystemOrder) {
    SKIP_ON_WINDOWS("\"a*b\" is no Windows name; test_win32 checks hidden and system car folders");
    for (const char* car : {"zonda", "Audi R8", "bmw.m3", "caf\xC3\xA9", "a*b", ".hidden_car", "mclaren"}) {
        tree.folder(car);
    }
    tree.file("settings.dat", "x");
    tree.file("no_screen.jpg", "x");
    tree.file("file_named_like_car");
    // Seven folders are made and the filter drops `.hidden_car`, which leaves the six counted
    // below.
    const auto expected = foldersInReaddirOrder(tree.root(), [](const std::string& n) { return n.front() != '.'; });
    EXPECT_EQ(core::carFolders(), expected);
    EXPECT_EQ(expected.size(), 6u);
}

TEST_F(Library, CarListIsEmptyWithOnlyFiles) {
    tree.file("settings.dat", "x");
    tree.file("no_screen.jpg", "x");
    EXPECT_TRUE(core::carFolders().empty());
}

// But for an import's temporary folder, which holds a skin only half made.
TEST_F(Library, SkinListHoldsEveryFolderOfTheCarHiddenOnesToo) {
    for (const char* skin : {"red", ".hidden_skin", "blue stripes", "v1.2",
                             "g\xC3\xBC"
                             "n"}) {
        tree.folder(std::string("car/") + skin);
    }
    tree.file("car/readme.txt");
    tree.file("car/skin.ini");
    std::string temporary;
    ASSERT_EQ(platform::makeTemporaryFolder("car", temporary), std::error_code());
    // Reduced to the bare name, since the filter below compares names and not paths.
    temporary = fs::path(temporary).filename().string();
    // Named like one, but not as makeTemporaryFolder names: a skin.
    tree.folder("car/" + temporary + "x");
    // Five skins and two near misses, one a character too long and one a character short, make the
    // seven expected.
    tree.folder("car/" + temporary.substr(0, temporary.size() - 1));
    const auto expected =
        foldersInReaddirOrder(tree / "car", [&](const std::string& name) { return name != temporary; });
    EXPECT_EQ(core::skinFolders("car"), expected);
    EXPECT_EQ(expected.size(), 7u);
}

TEST_F(Library, SkinListIsEmptyForMissingOrEmptyCars) {
    tree.folder("empty_car");
    EXPECT_TRUE(core::skinFolders("empty_car").empty());
    EXPECT_TRUE(core::skinFolders("gone").empty());
    tree.folder("deleted/skin");
    fs::remove_all(tree / "deleted");
    EXPECT_TRUE(core::skinFolders("deleted").empty());
}

TEST_F(Library, PicturePathsFindNamesInAnotherCase) {
    SKIP_ON_WINDOWS("the file system itself ignores case; test_win32 checks the path is kept");
    tree.file("car/red/Screen.JPG", "x");
    tree.file("car/blue/screen.jpg", "x");
    tree.file("car/blue/SCREEN.JPG", "x");
    tree.folder("car/none");
    EXPECT_EQ(core::skinPicturePath("car", "red"), "car/red/Screen.JPG");
    // Both spellings exist in `blue`, and the exact lower-case one wins. In `none` there is
    // neither, and the lower-case path comes back all the same.
    EXPECT_EQ(core::skinPicturePath("car", "blue"), "car/blue/screen.jpg");
    EXPECT_EQ(core::skinPicturePath("car", "none"), "car/none/screen.jpg");
    EXPECT_EQ(core::fallbackPicturePath(), "no_screen.jpg");
    tree.file("NO_SCREEN.jpg", "x");
    EXPECT_EQ(core::fallbackPicturePath(), "NO_SCREEN.jpg");
}

}  // namespace
