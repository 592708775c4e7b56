// The install record's bytes: what it wrote reads back, and nothing damaged
// passes for a record.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/install_record.h"

namespace {

// The format's reference, laid out field by field from its description (not
// by the writer): players' records on disk are in this format, so a change to
// the writer and the reader together must still fail here.
TEST(InstallRecord, TheFormatIsPinnedByAReferenceRecord) {
    using namespace std::string_literals;
    const std::string reference =
        "GLARV-INSTALLED 1\n"s                                 // magic and version
        + "\x15\0\0\0/games/glarv/Cars/car"s                   // the game's car folder
        + "\x03\0\0\0red"s                                     // the last skin installed
        + "\x7b\xf1\x53\x65\0\0\0\0"s                          // and when: 1700000123
        + "\x02\0\0\0"s                                        // two files
        + "\x00"s + "\x07\0\0\0car.ini"s                       // not a texture, its name
        + "\x07\0\0\0\0\0\0\0"s + "\x64\xf1\x53\x65\0\0\0\0"s  // as written: 7 bytes, 1700000100
        + "\x03\0\0\0red"s                                     // the skin it came from
        + "\x07\0\0\0\0\0\0\0"s + "\x80\x5a\xbb\x64\0\0\0\0"s  // that file then: 7 bytes, 1690000000
        + "\x01"s + "\x08\0\0\0body.dds"s                      // a texture
        + "\x08\0\0\0\0\0\0\0"s + "\x65\xf1\x53\x65\0\0\0\0"s  // 8 bytes, 1700000101
        + "\x03\0\0\0red"s                                     // the skin
        + "\x08\0\0\0\0\0\0\0"s + "\x81\x5a\xbb\x64\0\0\0\0"s  // 8 bytes, 1690000001
        + "\xd1\x12\x0d\x0d"s;                                 // crc32 of all before it
    core::InstallRecord record;
    record.gameCarFolder = "/games/glarv/Cars/car";
    record.lastSkin = "red";
    record.lastInstalled = 1700000123;
    record.files.push_back({false, "car.ini", {7, 1700000100, true}, "red", {7, 1690000000, true}});
    record.files.push_back({true, "body.dds", {8, 1700000101, true}, "red", {8, 1690000001, true}});

    EXPECT_EQ(core::serializeRecord(record), reference);
    const auto read = core::parseRecord(reference);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->gameCarFolder, record.gameCarFolder);
    EXPECT_EQ(read->lastSkin, record.lastSkin);
    EXPECT_EQ(read->lastInstalled, record.lastInstalled);
    ASSERT_EQ(read->files.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read->files[i].texture, record.files[i].texture);
        EXPECT_EQ(read->files[i].name, record.files[i].name);
        EXPECT_EQ(read->files[i].written, record.files[i].written);
        EXPECT_EQ(read->files[i].skin, record.files[i].skin);
        EXPECT_EQ(read->files[i].source, record.files[i].source);
    }
}

TEST(InstallRecord, ReadsBackWhatItWroteAndNothingDamaged) {
    core::InstallRecord record;
    record.gameCarFolder = "/games/glarv/Cars/car";
    record.lastSkin = "red";
    record.lastInstalled = 1700000000;
    record.files.push_back({false, "car.ini", {7, 1234567890123, true}, "red", {7, 42, true}});
    record.files.push_back({true, std::string("b\0dy.dds", 8), {1ull << 40, -5, true}, "", {0, 0, true}});
    const std::string bytes = core::serializeRecord(record);
    const auto back = core::parseRecord(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->gameCarFolder, record.gameCarFolder);
    EXPECT_EQ(back->lastSkin, "red");
    EXPECT_EQ(back->lastInstalled, 1700000000);
    ASSERT_EQ(back->files.size(), 2u);
    EXPECT_EQ(back->files[1].name, record.files[1].name);
    EXPECT_TRUE(back->files[1].texture);
    EXPECT_EQ(back->files[1].written, record.files[1].written);
    EXPECT_EQ(back->files[0].source, record.files[0].source);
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
