// The install record's bytes: what it wrote reads back, and nothing damaged
// passes for a record.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/install_record.h"

namespace {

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
