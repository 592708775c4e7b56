/*
 * Checks how the game folder is kept in a one-record settings file, how a path is cut to fit that
 * record, and which text each I/O error code gets. Files are written into a temporary tree, passed
 * through loadSettings or saveSettings, and then compared byte by byte with records built here by
 * hand. A load reports failure by returning false, while a failed save throws core::IoError. The
 * load and cut rules run as tables of cases, and a sweep over random files repeats the load rules
 * for sizes from 0 to 300.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/CaseName.h"
#include "tests/support/RunInChild.h"
#include "tests/support/Portable.h"
#include "tests/support/TempTree.h"
#include "core/shared/failure.h"
#include "core/shared/settings.h"
#include "platform/fs.h"

namespace fs = std::filesystem;
using core::GameDirRecord;
using testsupport::TempTree;

namespace {

// Lays out a record by hand: the length byte, the characters from byte 1, then filler up to
// kRecordSize. The length is taken as given, not counted from the characters, so a case can make
// the two disagree. The characters must fit behind the length byte, or replace() makes the string
// longer than a record.
std::string record(std::uint8_t length, const std::string& characters, char filler = '\0') {
    std::string bytes(core::kRecordSize, filler);
    bytes[0] = static_cast<char>(length);
    bytes.replace(1, characters.size(), characters);
    return bytes;
}

class Settings : public ::testing::Test {
protected:
    // Must stay declared before path, whose initializer uses it: members are initialized in the
    // order of their declaration.
    TempTree tree;
    std::string path = (tree / "settings.dat").string();
    GameDirRecord gameDir;
};

TEST_F(Settings, SaveWritesOneRecordThatLoadsBack) {
    gameDir.assign("D:\\Racing");
    core::saveSettings(gameDir, path);
    EXPECT_EQ(testsupport::readFile(path), record(9, "D:\\Racing"));

    GameDirRecord loaded;
    EXPECT_TRUE(core::loadSettings(loaded, path));
    EXPECT_EQ(loaded.value(), "D:\\Racing");
    // Compares the whole buffers, so the filler behind the nine characters has to come back too,
    // not just the value.
    EXPECT_EQ(loaded.bytes, gameDir.bytes);
}

TEST_F(Settings, ANamedPipeLoadsAsMissingWithoutWaiting) {
    SKIP_ON_WINDOWS("named pipes: POSIX");
    testsupport::makeFifo(path);
    testsupport::Watchdog watchdog(20);
    // An ordinary open of a pipe for reading waits until someone opens it for writing, and nobody
    // does here. The load has to turn the pipe down instead of waiting.
    EXPECT_FALSE(core::loadSettings(gameDir, path));
    EXPECT_EQ(gameDir.value(), "");
}

TEST_F(Settings, SavesUnderTheLongestNameTheFolderTakes) {
    const std::string folder = testsupport::narrowName(tree.root());
    // The name is limited both by the longest single name and by what the path limit leaves after
    // the folder and one separator. With a name this long, a temporary file named by adding to it
    // would no longer fit.
    const std::size_t length = std::min(testsupport::kLongestName, testsupport::longestPlainPath() - folder.size() - 1);
    const std::string name(length, 's');
    const std::string longPath = platform::join(folder, name);
    gameDir.assign("D:\\Racing");
    core::saveSettings(gameDir, longPath);
    GameDirRecord loaded;
    EXPECT_TRUE(core::loadSettings(loaded, longPath));
    EXPECT_EQ(loaded.value(), "D:\\Racing");
    EXPECT_EQ(testsupport::namesIn(tree.root()), std::vector<std::string>{name}) << "a temporary file stayed";
}

struct LoadCase {
    const char* what;
    std::string file;  // content; "<missing>" for no file
    bool loads;
    // What the record holds after the call, even when the load fails: a short file returns false
    // and still leaves the characters it had.
    std::string value;
};

// GoogleTest calls this to print a case; without it a failure would show the raw bytes of the
// struct.
void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.what; }

class SettingsLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(SettingsLoad, GivesTheValueAndTheOutcome) {
    const auto& c = GetParam();
    TempTree tree;
    const std::string path = (tree / "settings.dat").string();
    // A missing file and an empty one are separate cases: "" still creates settings.dat, with no
    // bytes in it.
    if (c.file != "<missing>") tree.file("settings.dat", c.file);
    GameDirRecord gameDir;
    EXPECT_EQ(core::loadSettings(gameDir, path), c.loads) << c.what;
    EXPECT_EQ(gameDir.value(), c.value) << c.what;
    EXPECT_LE(gameDir.length(), core::kGameDirMax);
    if (c.file != "<missing>") {
        EXPECT_EQ(testsupport::readFile(path), c.file) << "the load changed the file";
    }
}

// The length byte is held to what the file contains and to 100. With a length of 9 and only five
// characters present, the value is those five, "C:\Ga"; a length of 200 gives 100. The 100-byte
// file has all its 99 characters but is no full record, so it returns false with the value filled
// in. The literals are split after \x09 and \x02 because a following C would be read as another
// hex digit.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsLoad,
    ::testing::Values(
        LoadCase{"missing", "<missing>", false, ""}, LoadCase{"empty", "", false, ""},
        LoadCase{"length byte only", std::string(1, '\x05'), false, ""},
        LoadCase{"short, length counts bytes it doesn't hold",
                 "\x09"
                 "C:\\Ga",
                 false, "C:\\Ga"},
        LoadCase{"short, length within what it holds",
                 "\x02"
                 "C:\\Games",
                 false, "C:"},
        LoadCase{"100 bytes", record(99, std::string(99, 'p')).substr(0, 100), false, std::string(99, 'p')},
        LoadCase{"length 0", record(0, "C:\\Old"), true, ""},
        LoadCase{"valid", record(9, "D:\\Racing"), true, "D:\\Racing"},
        LoadCase{"filler holds an older path", record(3, "C:\\Games\\Glarv", 'x'), true, "C:\\"},
        LoadCase{"longer than one record", record(9, "D:\\Racing") + std::string(49, 'z'), true, "D:\\Racing"},
        LoadCase{"length 100", record(100, std::string(100, 'q')), true, std::string(100, 'q')},
        LoadCase{"length above 100", record(200, std::string(100, 'r')), true, std::string(100, 'r')}),
    testsupport::NamedByWhat());

TEST(SettingsLoadAnyBytes, NeverHoldsMoreThanTheFileOrOneHundredCharacters) {
    // The fixed seed gives the same bytes on every run, so a failing size fails again.
    std::mt19937 random(12345);
    TempTree tree;
    const std::string path = (tree / "settings.dat").string();
    for (std::size_t size = 0; size <= 300; ++size) {
        std::string bytes(size, '\0');
        for (auto& b : bytes) b = static_cast<char>(random());
        tree.file("settings.dat", bytes);
        GameDirRecord gameDir;
        const bool loaded = core::loadSettings(gameDir, path);
        ASSERT_EQ(loaded, size >= core::kRecordSize) << size;
        // The characters the file can supply: everything after the length byte, at most 100. A
        // 51-byte file holds 50, so a first byte of 200 gives 50 characters and a first byte of 7
        // gives 7.
        const std::size_t held = size == 0 ? 0 : std::min<std::size_t>(size - 1, core::kGameDirMax);
        // The cast matters where char is signed: a byte of 200 would otherwise turn negative and
        // then into a huge size_t.
        const std::size_t expected = size == 0 ? 0 : std::min<std::size_t>(static_cast<std::uint8_t>(bytes[0]), held);
        // Size 0 is handled apart because substr(1) on an empty string throws.
        ASSERT_EQ(gameDir.value(), size == 0 ? std::string() : bytes.substr(1, expected)) << size;
    }
}

TEST_F(Settings, ReadOnlyFileCountsAsMissingAndRefusesTheSave) {
    if (const std::string why = testsupport::readOnlyIgnoredReason(); !why.empty()) GTEST_SKIP() << why;
    tree.file("settings.dat", record(9, "D:\\Racing"));
    // Only writing is taken away. The file could still be read, yet the load must return false and
    // leave the value empty.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(core::loadSettings(gameDir, path));
    EXPECT_EQ(gameDir.value(), "");

    gameDir.assign("/home/me/Glarv");
    try {
        core::saveSettings(gameDir, path);
        // FAIL() leaves the test at once, so the checks after the try block run only when the save
        // has thrown.
        FAIL() << "the save succeeded";
    } catch (const core::IoError& e) {
        EXPECT_EQ(e.code(), platform::error::kAccessDenied);
        EXPECT_STREQ(e.what(), "File access denied");
    }
    EXPECT_EQ(testsupport::readFile(path), record(9, "D:\\Racing"));
    // A failed save must not touch the folder held in memory, just as it leaves the old record on
    // disk.
    EXPECT_EQ(gameDir.value(), "/home/me/Glarv");
}

TEST_F(Settings, AFileInAnotherCaseIsReadAndReplacedUnderItsOwnName) {
    SKIP_ON_WINDOWS("the file system itself ignores case");
    tree.file("Settings.DAT", record(9, "D:\\Racing"));
    // Makes sure the exact lower-case name isn't there; otherwise the load below could succeed
    // without matching the name in another case.
    ASSERT_FALSE(fs::exists(path));
    EXPECT_TRUE(core::loadSettings(gameDir, path));
    EXPECT_EQ(gameDir.value(), "D:\\Racing");
    gameDir.assign("/a/new/folder");
    core::saveSettings(gameDir, path);
    // One name in the folder, in its old spelling: the save must neither add a settings.dat beside
    // it nor rename it.
    EXPECT_EQ(testsupport::namesIn(tree.root()), std::vector<std::string>{"Settings.DAT"});
    // Fourteen bytes are the length byte and the 13 characters of the new path; the filler behind
    // them isn't compared.
    EXPECT_EQ(testsupport::readFile(tree / "Settings.DAT").substr(0, 14), record(13, "/a/new/folder").substr(0, 14));
}

TEST_F(Settings, FullDiskKeepsTheSavedFolder) {
    SKIP_ON_WINDOWS("a full disk is simulated with RLIMIT_FSIZE in a forked child");
    tree.file("settings.dat", record(9, "D:\\Racing"));
    gameDir.assign("/a/new/folder");
    // Fifty bytes are less than one record, so the write can't complete. The limit holds for a
    // whole process, hence the child. The lambda returns the error's code, or 0 if the save went
    // through, which the check below would then show.
    const int code = testsupport::runWithFileSizeLimit(50, [&] {
        try {
            core::saveSettings(gameDir, path);
            return 0;
        } catch (const core::IoError& e) {
            return e.code();
        }
    });
    EXPECT_EQ(code, platform::error::kDiskFull);
    // The old record must survive in full and no half-written file may stay beside it, so the
    // saved folder can't be lost to a failed write.
    EXPECT_EQ(testsupport::readFile(path), record(9, "D:\\Racing"));
    EXPECT_EQ(testsupport::namesIn(tree.root()), std::vector<std::string>{"settings.dat"});
}

TEST_F(Settings, SaveShortensALongerFileToOneRecord) {
    tree.file("settings.dat", record(9, "D:\\Racing") + std::string(49, 'z'));
    ASSERT_TRUE(core::loadSettings(gameDir, path));
    // The loaded value is saved unchanged, so the only difference on disk is the loss of the 49
    // extra bytes.
    core::saveSettings(gameDir, path);
    EXPECT_EQ(testsupport::readFile(path), record(9, "D:\\Racing"));
}

// assign() overwrites the length and the new characters and leaves the rest of the buffer alone.
// "D:\G" replaces the first four of the 14 characters, "ames\Glarv" stays behind it, and the
// length byte 4 keeps that tail out of the value.
TEST_F(Settings, SaveKeepsTheFillerOfAnEarlierLongerValue) {
    gameDir.assign("C:\\Games\\Glarv");
    gameDir.assign("D:\\G");
    core::saveSettings(gameDir, path);
    const std::string bytes = testsupport::readFile(path);
    ASSERT_EQ(bytes.size(), core::kRecordSize);
    EXPECT_EQ(bytes.substr(0, 15),
              "\x04"
              "D:\\Games\\Glarv");
}

struct CutCase {
    const char* encoding;  // the narrow encoding the case is for; "" for any
    std::string text;
    std::string kept;
};

// The lengths: the texts themselves are long runs of one letter and a few
// bytes of the encoding.
void PrintTo(const CutCase& c, std::ostream* out) {
    *out << c.encoding << (*c.encoding ? ", " : "") << c.text.size() << " bytes keep " << c.kept.size();
}

class GameDirAssign : public ::testing::TestWithParam<CutCase> {};

// A character that would cross byte 100 is dropped whole. After 99 letters a two-byte "é" would
// end at byte 101, so 99 bytes are kept; after 98 it ends exactly at 100 and stays. A three-byte
// "€" fits after 97 letters but not after 98.
TEST_P(GameDirAssign, KeepsTheFirstHundredBytesOfWholeCharacters) {
    const auto& c = GetParam();
    // The cut depends on the narrow encoding in use, so a case written for another one is skipped;
    // cases with "" run under any.
    if (const std::string why = testsupport::otherEncodingReason(c.encoding); !why.empty()) GTEST_SKIP() << why;
    GameDirRecord gameDir;
    gameDir.assign(c.text);
    EXPECT_EQ(gameDir.value(), c.kept);
}

// "é" is two bytes in UTF-8, "€" three. In code page 1252 every byte is a
// character of its own ("£" 0xA3, "°" 0xB0, "’" 0x92, "–" 0x96): the cut is at
// byte 100 whatever the bytes look like in UTF-8. In code page 932 "表" is
// 0x95 0x5C: a lead byte, and a second byte that alone would be a backslash.
INSTANTIATE_TEST_SUITE_P(
    Paths, GameDirAssign,
    ::testing::Values(CutCase{"", "", ""}, CutCase{"", std::string(100, 'a'), std::string(100, 'a')},
                      CutCase{"", std::string(130, 'b'), std::string(100, 'b')},
                      CutCase{"UTF-8",
                              std::string(99, 'c') + "\xC3\xA9"
                                                     "d",
                              std::string(99, 'c')},
                      CutCase{"UTF-8",
                              std::string(98, 'c') + "\xC3\xA9"
                                                     "d",
                              std::string(98, 'c') + "\xC3\xA9"},
                      CutCase{"UTF-8", std::string(98, 'e') + "\xE2\x82\xAC", std::string(98, 'e')},
                      CutCase{"UTF-8",
                              std::string(97, 'e') + "\xE2\x82\xAC"
                                                     "f",
                              std::string(97, 'e') + "\xE2\x82\xAC"},
                      CutCase{"cp1252",
                              std::string(99, 'g') + "\xA3"
                                                     "h",
                              std::string(99, 'g') + "\xA3"},
                      CutCase{"cp1252",
                              std::string(98, 'g') + "\xC3\xA9"
                                                     "h",
                              std::string(98, 'g') + "\xC3\xA9"},
                      CutCase{"cp1252", std::string(99, 'g') + "\xB0\x92\x96", std::string(99, 'g') + "\xB0"},
                      CutCase{"cp932", std::string(99, 'h') + "\x95\x5C", std::string(99, 'h')},
                      CutCase{"cp932",
                              std::string(98, 'h') + "\x95\x5C"
                                                     "i",
                              std::string(98, 'h') + "\x95\x5C"},
                      CutCase{"cp932", "\x95\x5C" + std::string(98, 'h') + "\x95\x5C",
                              "\x95\x5C" + std::string(98, 'h')}));

// The designer's table, by Windows error number and the I/O error table's own
// codes (100: a short read, 101: a short write, 106: bad numeric input).
const std::pair<int, const char*> kIoErrorTexts[] = {
    {2, "File not found"},          {3, "Invalid filename"},          {4, "Too many open files"},
    {5, "File access denied"},      {100, "Read beyond end of file"}, {101, "Disk full"},
    {106, "Invalid numeric input"},
};

TEST(IoErrorText, NamesEachCode) {
    for (const auto& [code, text] : kIoErrorTexts) {
        EXPECT_EQ(core::ioErrorText(code), text) << code;
        // The exception must carry the same text as the plain lookup, with the code wrapped in the
        // I/O category.
        EXPECT_STREQ(core::IoError(std::error_code(code, platform::ioCategory())).what(), text) << code;
    }
}

// Windows' full disk (112) and a sharing violation (32) among them: only a
// short write is "Disk full".
TEST(IoErrorText, EveryOtherCodeReadsIOErrorAndItsNumber) {
    // Wrong codes are gathered and reported once, with their count and the first of them, since
    // one failure per code could run to tens of thousands.
    std::vector<std::string> wrong;
    for (int code = 0; code <= 65535; ++code) {
        const auto named = std::find_if(std::begin(kIoErrorTexts), std::end(kIoErrorTexts),
                                        [&](const auto& entry) { return entry.first == code; });
        // Codes with a text of their own are left to the test above.
        if (named != std::end(kIoErrorTexts)) continue;
        const std::string text = core::ioErrorText(code);
        if (text != "I/O error " + std::to_string(code)) wrong.push_back(std::to_string(code) + ": " + text);
    }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " codes, the first " << (wrong.empty() ? "" : wrong.front());
    EXPECT_STREQ(core::IoError(std::error_code(112, platform::ioCategory())).what(), "I/O error 112");
}

}  // namespace
