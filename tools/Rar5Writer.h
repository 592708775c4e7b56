// A RAR 5.0 archive of stored (method 0) files and folders, written from the
// format's published description, since no Debian package writes RAR: the
// signature, then headers of variable-length integers, each behind the CRC32
// of its fields: the main archive header, a file header per entry followed by
// its data, the end of archive header. For the import's damage cases an entry
// may carry a wrong checksum of its data, or be a file copy: a reference to an
// earlier entry (RAR's "save identical files as references") with no data.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/LittleEndian.h"

namespace fixtures {

struct Rar5Entry {
    std::string name;  // UTF-8, "/" between folders
    std::string data;
    bool folder = false;
    // How the data is checked: its CRC32, or the CRC32 or BLAKE2sp hash of other bytes.
    enum class Check { Crc32, WrongCrc32, WrongBlake2 } check = Check::Crc32;
    std::string copyOf = {};  // not empty: a file copy of the entry of this name; `data` is its size only
};

namespace rar5 {

inline std::uint32_t crc32(const std::string& bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char b : bytes) crc = table[(crc ^ static_cast<unsigned char>(b)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Seven bits a byte, lowest first; the top bit says another byte follows.
inline std::string vint(std::uint64_t value) {
    std::string out;
    do {
        const auto low = static_cast<char>(value & 0x7F);
        value >>= 7;
        out.push_back(value ? static_cast<char>(low | 0x80) : low);
    } while (value);
    return out;
}

inline std::string u32(std::uint32_t value) { return le::bytes32(value); }

// CRC32, then the size of what follows the size, then the fields themselves.
inline std::string header(const std::string& fields) {
    const std::string sized = vint(fields.size()) + fields;
    return u32(crc32(sized)) + sized;
}

}  // namespace rar5

inline std::string rar5Archive(const std::vector<Rar5Entry>& entries) {
    using rar5::vint;
    using Check = Rar5Entry::Check;
    constexpr std::uint64_t kMainHeader = 1, kFileHeader = 2, kEndHeader = 5;
    constexpr std::uint64_t kHasExtraArea = 0x0001, kHasDataArea = 0x0002;
    constexpr std::uint64_t kIsFolder = 0x0001, kHasCrc = 0x0004;
    constexpr std::uint64_t kUnix = 1;
    constexpr std::uint64_t kHashRecord = 2, kBlake2sp = 0, kRedirectionRecord = 5, kFileCopy = 5;
    std::string out("Rar!\x1A\x07\x01\x00", 8);
    out += rar5::header(vint(kMainHeader) + vint(0) + vint(0));
    for (const auto& entry : entries) {
        // A folder's name has no "/" at its end.
        std::string name = entry.name;
        while (entry.folder && !name.empty() && name.back() == '/') name.pop_back();
        const bool copy = !entry.copyOf.empty();
        const bool hasData = !entry.folder && !copy;
        const bool crc = hasData && entry.check != Check::WrongBlake2;
        // Records: type, then its fields, each behind its size.
        std::string extra;
        const auto record = [&](std::uint64_t type, const std::string& data) {
            const std::string typed = vint(type) + data;
            extra += vint(typed.size()) + typed;
        };
        if (hasData && entry.check == Check::WrongBlake2)
            record(kHashRecord, vint(kBlake2sp) + std::string(32, '\x5A'));
        if (copy) record(kRedirectionRecord, vint(kFileCopy) + vint(0) + vint(entry.copyOf.size()) + entry.copyOf);
        std::string fields = vint(kFileHeader);
        // libarchive wants a data area's size on every file header, 0 for a folder.
        fields += vint(kHasDataArea | (extra.empty() ? 0 : kHasExtraArea));
        if (!extra.empty()) fields += vint(extra.size());
        fields += vint(hasData ? entry.data.size() : 0);
        fields += vint(entry.folder ? kIsFolder : crc ? kHasCrc : 0);
        fields += vint(entry.folder ? 0 : entry.data.size());  // unpacked size
        fields += vint(entry.folder ? 040755 : 0100644);       // Unix mode
        if (crc) fields += rar5::u32(rar5::crc32(entry.check == Check::WrongCrc32 ? entry.data + "!" : entry.data));
        fields += vint(0);  // compression: version 0, not solid, method 0 (stored)
        fields += vint(kUnix);
        fields += vint(name.size()) + name;
        out += rar5::header(fields + extra);
        if (hasData) out += entry.data;
    }
    out += rar5::header(vint(kEndHeader) + vint(0) + vint(0));
    return out;
}

}  // namespace fixtures
