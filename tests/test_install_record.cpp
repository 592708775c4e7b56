// The install record's bytes: what it wrote reads back, and nothing damaged
// passes for a record.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/install/install_record.h"

namespace {

using namespace std::string_literals;

// Two files of one skin, red, as both references lay them out.
const std::string kRedFilesReference =
    "\x02\0\0\0"s                                           // two files
    + "\x00"s + "\x07\0\0\0car.ini"s                        // not a texture, its name
    + "\x07\0\0\0\0\0\0\0"s + "\x64\xf1\x53\x65\0\0\0\0"s   // as written: 7 bytes, 1700000100
    + "\x03\0\0\0red"s                                      // the skin it came from
    + "\x07\0\0\0\0\0\0\0"s + "\x80\x5a\xbb\x64\0\0\0\0"s   // that file then: 7 bytes, 1690000000
    + "\x01"s + "\x08\0\0\0body.dds"s                       // a texture
    + "\x08\0\0\0\0\0\0\0"s + "\x65\xf1\x53\x65\0\0\0\0"s   // 8 bytes, 1700000101
    + "\x03\0\0\0red"s                                      // the skin
    + "\x08\0\0\0\0\0\0\0"s + "\x81\x5a\xbb\x64\0\0\0\0"s;  // 8 bytes, 1690000001

core::GameFolderRecord redOver(const std::string& gameCarFolder) {
    core::GameFolderRecord folder{gameCarFolder, "red", 1700000123, {}};
    folder.files.push_back({core::Place::Top, "car.ini", {7, 1700000100, true}, "red", {7, 1690000000, true}});
    folder.files.push_back({core::Place::Textures, "body.dds", {8, 1700000101, true}, "red", {8, 1690000001, true}});
    return folder;
}

void expectSame(const core::GameFolderRecord& read, const core::GameFolderRecord& expected) {
    EXPECT_EQ(read.gameCarFolder, expected.gameCarFolder);
    EXPECT_EQ(read.lastSkin, expected.lastSkin);
    EXPECT_EQ(read.lastInstalled, expected.lastInstalled);
    ASSERT_EQ(read.files.size(), expected.files.size());
    for (std::size_t i = 0; i < expected.files.size(); ++i) {
        EXPECT_EQ(read.files[i].place, expected.files[i].place);
        EXPECT_EQ(read.files[i].name, expected.files[i].name);
        EXPECT_EQ(read.files[i].written, expected.files[i].written);
        EXPECT_EQ(read.files[i].skin, expected.files[i].skin);
        EXPECT_EQ(read.files[i].source, expected.files[i].source);
    }
}

// The format's reference, laid out field by field from its description (not
// by the writer): players' records on disk are in this format, so a change to
// the writer and the reader together must still fail here.
TEST(InstallRecord, TheFormatIsPinnedByAReferenceRecord) {
    const std::string reference = "GLARV-INSTALLED 2\n"s                // magic and version
                                  + "\x02\0\0\0"s                       // two game folders
                                  + "\x15\0\0\0/games/glarv/Cars/car"s  // the first one's car folder
                                  + "\x03\0\0\0red"s                    // the last skin installed there
                                  + "\x7b\xf1\x53\x65\0\0\0\0"s         // and when: 1700000123
                                  + kRedFilesReference                  // what it wrote
                                  + "\x11\0\0\0/d/glarv/Cars/car"s      // the second one's, where nothing was written
                                  + "\x00\0\0\0"s                       // no last skin
                                  + "\0\0\0\0\0\0\0\0"s                 // never
                                  + "\x00\0\0\0"s                       // no files
                                  + "\x89\x74\xc1\xb8"s;                // crc32 of all before it
    core::InstallRecord record;
    record.gameFolders.push_back(redOver("/games/glarv/Cars/car"));
    record.gameFolders.push_back({"/d/glarv/Cars/car", "", 0, {}});

    EXPECT_EQ(core::serializeRecord(record), reference);
    const auto read = core::parseRecord(reference);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->gameFolders.size(), 2u);
    expectSame(read->gameFolders[0], record.gameFolders[0]);
    expectSame(read->gameFolders[1], record.gameFolders[1]);
}

// Written by the first version, of one game folder, before records knew
// several: players still have them, and they read as that one game folder.
TEST(InstallRecord, ARecordOfTheFormerVersionStillReads) {
    const std::string former = "GLARV-INSTALLED 1\n"s                       // magic and version
                               + "\x15\0\0\0/games/glarv/Cars/car"s         // the game's car folder
                               + "\x03\0\0\0red"s                           // the last skin installed
                               + "\x7b\xf1\x53\x65\0\0\0\0"s                // and when: 1700000123
                               + kRedFilesReference + "\xd1\x12\x0d\x0d"s;  // crc32 of all before it
    const auto read = core::parseRecord(former);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->gameFolders.size(), 1u);
    expectSame(read->gameFolders[0], redOver("/games/glarv/Cars/car"));
    // Damaged, it reads as none, as the present version does.
    std::string changed = former;
    changed[30] ^= 0x01;
    EXPECT_FALSE(core::parseRecord(changed));
}

TEST(InstallRecord, ReadsBackWhatItWroteAndNothingDamaged) {
    core::InstallRecord record;
    core::GameFolderRecord& game = record.findOrAdd("/games/glarv/Cars/car");
    game.lastSkin = "red";
    game.lastInstalled = 1700000000;
    game.files.push_back({core::Place::Top, "car.ini", {7, 1234567890123, true}, "red", {7, 42, true}});
    game.files.push_back(
        {core::Place::Textures, std::string("b\0dy.dds", 8), {1ull << 40, -5, true}, "", {0, 0, true}});
    record.findOrAdd("D:\\Glarv\\Cars\\car").lastSkin = "blue";
    const std::string bytes = core::serializeRecord(record);
    const auto back = core::parseRecord(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->gameFolders.size(), 2u);
    expectSame(back->gameFolders[0], record.gameFolders[0]);
    expectSame(back->gameFolders[1], record.gameFolders[1]);
    EXPECT_EQ(back->find("D:\\Glarv\\Cars\\car"), &back->gameFolders[1]);
    EXPECT_EQ(back->find("/games/glarv/Cars/other"), nullptr);
    // Every shorter record and every one-byte change reads as none.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(core::parseRecord(std::string_view(bytes).substr(0, size))) << "cut to " << size;
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string changed = bytes;
        changed[at] ^= 0x01;
        EXPECT_FALSE(core::parseRecord(changed)) << "changed at " << at;
    }
    EXPECT_FALSE(core::parseRecord(bytes + "x"));
}

}  // namespace
