// GlarvSkinImport as a user runs it: the real program on real archives, its
// lines on standard output and its exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/process.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ImportProgram.h"
#include "tests/support/Portable.h"
#include "tests/support/TempTree.h"
#include "tools/ArchiveWriter.h"

namespace fs = std::filesystem;
using fixtures::ArchiveFormat;
using fixtures::ArchiveItem;
using Lines = std::vector<std::string>;

namespace {

using testsupport::importProgram;

Lines linesOf(const std::string& output) {
    Lines lines;
    std::string line;
    for (const char c : output) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line.push_back(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<ArchiveItem> skin(const std::string& prefix) {
    return {{prefix + "car.ini", "[car]"}, {prefix + "textures/body.dds", "DDS"}, {prefix + "screen.jpg", "JPEG"}};
}

std::vector<ArchiveItem> operator+(std::vector<ArchiveItem> a, const std::vector<ArchiveItem>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ImportProgram : public ::testing::Test {
protected:
    testsupport::TempTree tree;
    std::string lib, red, pack, links, text;

    void SetUp() override {
        lib = tree.folder("lib").string();
        tree.folder("lib/glarv_gt3");
        tree.folder("lib/rally_hatch");
        tree.folder("downloads");
        red = (tree / "downloads/red.zip").string();
        fixtures::writeArchive(red, ArchiveFormat::ZipDeflated, skin(""));
        pack = (tree / "downloads/pack.7z").string();
        fixtures::writeArchive(pack, ArchiveFormat::SevenZip, skin("rally_hatch/green/"));
        links = (tree / "downloads/links.zip").string();
        fixtures::writeArchive(links, ArchiveFormat::ZipStored,
                               skin("") + std::vector<ArchiveItem>{{"other.ini", "/etc/passwd", ArchiveItem::Type::SymbolicLink}});
        text = tree.file("downloads/notes.txt", "not an archive").string();
    }

    std::pair<int, Lines> run(const std::vector<std::string>& arguments) {
        const auto [status, output] = testsupport::runProgramWith(importProgram(), arguments);
        return {status, linesOf(output)};
    }
};

TEST_F(ImportProgram, ImportsEveryArchiveWithAProgressLineEach) {
    const auto [status, lines] = run({"--library", lib, "--car", "glarv_gt3", red, pack});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lines, (Lines{"Importing " + red + " (1/2)", "Imported " + platform::join("glarv_gt3", "red"),
                            "Importing " + pack + " (2/2)", "Imported " + platform::join("rally_hatch", "green")}));
    EXPECT_EQ(testsupport::readFile(tree / "lib/glarv_gt3/red/textures/body.dds"), "DDS");
    EXPECT_EQ(testsupport::readFile(tree / "lib/rally_hatch/green/car.ini"), "[car]");
}

TEST_F(ImportProgram, FailsUnlessEveryArchiveArrivedWhole) {
    const auto [status, lines] = run({"--library=" + lib, "--car=glarv_gt3", red, links, text});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(lines, (Lines{"Importing " + red + " (1/3)", "Imported " + platform::join("glarv_gt3", "red"),
                            "Importing " + links + " (2/3)", "Error other.ini (not a regular file)",
                            "Imported " + platform::join("glarv_gt3", "links"), "Importing " + text + " (3/3)",
                            "Not an archive notes.txt"}));
}

TEST_F(ImportProgram, AnArchiveWithoutItsCarAsksForOne) {
    const auto [status, lines] = run({"--library", lib, red});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(lines, (Lines{"Importing " + red + " (1/1)",
                            "Error " + red + " (which car? Pass --car NAME, the name of its car folder)"}));
    EXPECT_EQ(testsupport::namesIn(tree / "lib/glarv_gt3"), Lines{});
}

TEST_F(ImportProgram, HelpAndWrongCommandLines) {
    const auto help = run({"--help"});
    EXPECT_EQ(help.first, 0);
    ASSERT_FALSE(help.second.empty());
    EXPECT_EQ(help.second[0], "Usage: GlarvSkinImport [--car NAME] [--library DIR] ARCHIVE...");
    for (const auto& wrong : std::vector<std::vector<std::string>>{{}, {"--colour", red}, {red, "--car"}}) {
        const auto [status, lines] = run(wrong);
        EXPECT_EQ(status, 2);
        EXPECT_EQ(lines, Lines{});  // the complaint goes to standard error
    }
    EXPECT_EQ(testsupport::namesIn(tree / "lib/glarv_gt3"), Lines{});
}

TEST_F(ImportProgram, TheWorkingDirectoryIsTheDefaultLibrary) {
    SKIP_ON_WINDOWS("there the default library is the program's own folder");
    tree.enter();
    fs::current_path(tree / "lib");
    const auto [status, lines] = run({"--car", "glarv_gt3", red});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lines, (Lines{"Importing " + red + " (1/1)", "Imported " + platform::join("glarv_gt3", "red")}));
    EXPECT_TRUE(fs::is_regular_file(tree / "lib/glarv_gt3/red/car.ini"));
}

}  // namespace
