// A RAR 4 (RAR 1.5 to 4.x) archive of stored files and folders, written from
// the format's published description: the marker block, the archive header,
// a file header per entry followed by its data, the end of archive block;
// each block begins with the low 16 bits of the CRC32 of the rest of its
// header. Names other than ASCII are written as UTF-8 with the Unicode flag,
// which unrar and libarchive read as UTF-8. For the import's damage cases an
// entry may carry the CRC32 of other bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/Rar5Writer.h"

namespace fixtures {

struct Rar4Entry {
    std::string name;  // UTF-8, "/" between folders
    std::string data;
    bool folder = false;
    bool wrongCrc = false;
};

namespace rar4 {

inline std::string u16(std::uint32_t value) { return le::bytes16(static_cast<std::uint16_t>(value)); }

// The CRC16 (CRC32's low half) of everything after it, then the rest.
inline std::string block(const std::string& afterCrc) { return u16(rar5::crc32(afterCrc) & 0xFFFF) + afterCrc; }

}  // namespace rar4

inline std::string rar4Archive(const std::vector<Rar4Entry>& entries) {
    using rar4::u16;
    using rar5::u32;
    constexpr char kArchiveHeader = 0x73, kFileHeader = 0x74, kEndBlock = 0x7B;
    constexpr std::uint32_t kLongBlock = 0x8000, kFolder = 0x00E0, kUnicode = 0x0200, kEndFlags = 0x4000;
    constexpr char kUnix = 3, kVersion = 29, kStored = 0x30;
    std::string out("Rar!\x1A\x07\x00", 7);
    out += rar4::block(std::string(1, kArchiveHeader) + u16(0) + u16(13) + u16(0) + u32(0));
    for (const auto& entry : entries) {
        std::string name = entry.name;
        while (entry.folder && !name.empty() && name.back() == '/') name.pop_back();
        bool ascii = true;
        for (const char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        const std::string data = entry.folder ? std::string() : entry.data;
        const std::uint32_t flags = kLongBlock | (entry.folder ? kFolder : 0) | (ascii ? 0 : kUnicode);
        std::string fields = u32(static_cast<std::uint32_t>(data.size()));  // packed size
        fields += u32(static_cast<std::uint32_t>(data.size()));             // unpacked size
        fields += kUnix;
        fields += u32(rar5::crc32(entry.wrongCrc ? data + "!" : data));
        fields += u32(0x21 << 25 | 1 << 21 | 1 << 16);  // 1 January 2013, in DOS time
        fields += kVersion;
        fields += kStored;
        fields += u16(static_cast<std::uint32_t>(name.size()));
        fields += u32(entry.folder ? 040755 : 0100644);  // Unix mode
        fields += name;
        const auto size = static_cast<std::uint32_t>(7 + fields.size());
        out += rar4::block(std::string(1, kFileHeader) + u16(flags) + u16(size) + fields);
        out += data;
    }
    out += rar4::block(std::string(1, kEndBlock) + u16(kEndFlags) + u16(7));
    return out;
}

}  // namespace fixtures
