// The install record's bytes, its file in the library's car folder, and what
// it tells of the last install.
#include "core/install/install_record.h"

#include <zlib.h>

#include <memory>

namespace core {

namespace {

using platform::join;

// Must stay as long as kMagicOfOneGameFolder, because parseRecord cuts this many bytes off for
// either version.
constexpr std::string_view kMagic = "GLARV-INSTALLED 2\n";
// One game folder's entries and nothing more: the first released version.
constexpr std::string_view kMagicOfOneGameFolder = "GLARV-INSTALLED 1\n";
// A record larger than this is no record of ours.
constexpr std::uint64_t kMaxRecordSize = 64u << 20;

// --- the record's bytes: little-endian numbers, strings with a 32-bit length

void putNumber(std::string& out, std::uint64_t value, int bytes) {
    // Lowest byte first: 0x1234 in 4 bytes goes out as 34 12 00 00.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}
void putString(std::string& out, const std::string& text) {
    putNumber(out, text.size(), 4);
    out += text;
}
// Only size and time are stored. RecordBytes::stamp sets the regular-file flag itself when reading
// back.
void putStamp(std::string& out, const platform::FileStamp& stamp) {
    putNumber(out, stamp.size, 8);
    putNumber(out, static_cast<std::uint64_t>(stamp.modified), 8);
}

// Reads the record's fields in order; false once they run past its end.
class RecordBytes {
public:
    explicit RecordBytes(std::string_view bytes) : bytes_(bytes) {}
    bool number(std::uint64_t& value, int bytes) {
        // at_ never passes the end, so the subtraction can't wrap. A failed read leaves at_ where
        // it was.
        if (bytes_.size() - at_ < static_cast<std::size_t>(bytes)) return false;
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[at_++])) << (8 * i);
        return true;
    }
    bool string(std::string& text) {
        std::uint64_t size = 0;
        // The length is compared with the bytes left before anything is copied, so a wrong length
        // fails here instead of asking for up to 4 GiB.
        if (!number(size, 4) || bytes_.size() - at_ < size) return false;
        text.assign(bytes_.substr(at_, size));
        at_ += size;
        return true;
    }
    bool stamp(platform::FileStamp& stamp) {
        std::uint64_t modified = 0;
        if (!number(stamp.size, 8) || !number(modified, 8)) return false;
        stamp.modified = static_cast<std::int64_t>(modified);
        stamp.isRegularFile = true;
        return true;
    }
    bool atEnd() const { return at_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// The inner call with Z_NULL returns zlib's starting value, which the outer call then carries over
// the bytes.
std::uint32_t crc32Of(std::string_view bytes) {
    return static_cast<std::uint32_t>(
        ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string recordPath(const std::string& car) { return join(car, kInstallRecordFile); }

std::string gameFolderOf(const std::string& gameCarFolder, Place place) {
    return place == Place::Textures ? platform::matchLastNameIgnoringCase(join(gameCarFolder, "textures"))
                                    : gameCarFolder;
}

// The field order and widths here must match readGameFolder exactly. The bytes carry no field
// names, so a change to the layout needs a new magic.
void putGameFolder(std::string& out, const GameFolderRecord& folder) {
    putString(out, folder.gameCarFolder);
    putString(out, folder.lastSkin);
    putNumber(out, static_cast<std::uint64_t>(folder.lastInstalled), 8);
    putNumber(out, folder.files.size(), 4);
    for (const auto& file : folder.files) {
        putNumber(out, file.place == Place::Textures ? 1 : 0, 1);
        putString(out, file.name);
        putStamp(out, file.written);
        putString(out, file.skin);
        putStamp(out, file.source);
    }
}

// On false, the folder may be partly filled, so the caller has to discard it.
bool readGameFolder(RecordBytes& in, GameFolderRecord& folder) {
    std::uint64_t when = 0, count = 0;
    if (!in.string(folder.gameCarFolder) || !in.string(folder.lastSkin) || !in.number(when, 8) || !in.number(count, 4))
        return false;
    folder.lastInstalled = static_cast<std::int64_t>(when);
    // No space is reserved from count: a count larger than the entries present simply fails at the
    // first read past the end.
    for (std::uint64_t i = 0; i < count; ++i) {
        WrittenFile file;
        std::uint64_t texture = 0;
        // The place byte can only be 0 or 1; any other value rejects the whole record.
        if (!in.number(texture, 1) || texture > 1 || !in.string(file.name) || !in.stamp(file.written) ||
            !in.string(file.skin) || !in.stamp(file.source))
            return false;
        file.place = texture == 1 ? Place::Textures : Place::Top;
        folder.files.push_back(std::move(file));
    }
    return true;
}

}  // namespace

bool sameGameFolder(const std::string& a, const std::string& b) {
    // Equal spellings match without touching the disk, so this also holds for a folder that no
    // longer exists. Different spellings match only when both paths can be resolved.
    if (a == b) return true;
    std::string finalA, finalB;
    return platform::succeeded(platform::finalPath(a, finalA)) && platform::succeeded(platform::finalPath(b, finalB)) &&
           finalA == finalB;
}

const GameFolderRecord* InstallRecord::find(const std::string& gameCarFolder) const {
    // The exact spelling is tried over all entries first. This avoids resolving paths in the usual
    // case, and an exact entry wins over an earlier one that merely leads to the same folder.
    for (const auto& folder : gameFolders) {
        if (folder.gameCarFolder == gameCarFolder) return &folder;
    }
    for (const auto& folder : gameFolders) {
        if (sameGameFolder(folder.gameCarFolder, gameCarFolder)) return &folder;
    }
    return nullptr;
}

GameFolderRecord& InstallRecord::findOrAdd(const std::string& gameCarFolder) {
    // Casting const away is allowed because this method is not const, so the entry found belongs
    // to a modifiable record.
    if (const GameFolderRecord* found = find(gameCarFolder)) return const_cast<GameFolderRecord&>(*found);
    // The new entry has an empty lastSkin, which lastInstall reads as no install yet. The
    // reference returned lasts only until gameFolders grows again.
    gameFolders.push_back({gameCarFolder, {}, 0, {}});
    return gameFolders.back();
}

std::string serializeRecord(const InstallRecord& record) {
    std::string out(kMagic);
    putNumber(out, record.gameFolders.size(), 4);
    for (const auto& folder : record.gameFolders) putGameFolder(out, folder);
    // The checksum is computed before putNumber appends it, so it covers the magic and all fields
    // but not itself.
    putNumber(out, crc32Of(out), 4);
    return out;
}

std::optional<InstallRecord> parseRecord(std::string_view bytes) {
    const std::string_view magic = bytes.substr(0, kMagic.size());
    const bool oneGameFolder = magic == kMagicOfOneGameFolder;
    // The size check comes first in effect for the lines below: with at least the magic and 4
    // checksum bytes present, neither the subtraction nor the later substr can run out of range.
    if (bytes.size() < kMagic.size() + 4 || (magic != kMagic && !oneGameFolder)) return std::nullopt;
    const std::string_view body = bytes.substr(0, bytes.size() - 4);
    RecordBytes trailer(bytes.substr(bytes.size() - 4));
    std::uint64_t crc = 0;
    // Checked before any field is read, so a record altered after writing is turned away as a
    // whole.
    if (!trailer.number(crc, 4) || crc != crc32Of(body)) return std::nullopt;

    RecordBytes in(body.substr(kMagic.size()));
    InstallRecord record;
    // The former version has no count field: its single folder's fields follow the magic directly,
    // so the count stays 1.
    std::uint64_t count = 1;
    if (!oneGameFolder && !in.number(count, 4)) return std::nullopt;
    for (std::uint64_t i = 0; i < count; ++i) {
        GameFolderRecord folder;
        if (!readGameFolder(in, folder)) return std::nullopt;
        record.gameFolders.push_back(std::move(folder));
    }
    // Bytes left over after the last folder mean the layout isn't the one expected, even though
    // the checksum matched.
    if (!in.atEnd()) return std::nullopt;
    return record;
}

std::optional<InstallRecord> readRecord(const std::string& car) {
    std::string bytes;
    if (platform::failed(platform::readWholeFile(recordPath(car), kMaxRecordSize, bytes))) return std::nullopt;
    return parseRecord(bytes);
}

// Reads in 64 KiB blocks, feeding each block's sum into the next, so the file is never held in
// memory whole. crc is set only on success; an empty file gives 0.
bool crc32OfFile(const std::string& path, std::uint32_t& crc) {
    platform::File file;
    if (platform::failed(file.open(path, platform::File::Mode::ReadOnly))) return false;
    constexpr std::size_t kBlock = 1 << 16;
    const auto buffer = std::make_unique<unsigned char[]>(kBlock);
    uLong sum = ::crc32(0L, Z_NULL, 0);
    for (;;) {
        std::size_t got = 0;
        if (platform::failed(file.read(buffer.get(), kBlock, got))) return false;
        // A read that succeeds with no bytes marks the end of the file.
        if (got == 0) break;
        sum = ::crc32(sum, buffer.get(), static_cast<uInt>(got));
    }
    crc = static_cast<std::uint32_t>(sum);
    return true;
}

std::error_code writeRecord(const std::string& car, const InstallRecord& record) {
    const std::string bytes = serializeRecord(record);
    return platform::writeFileAtomically(recordPath(car), bytes.data(), bytes.size(), platform::Flush::Later);
}

// Compares the stamp recorded for each file with the file's stamp now. One that is missing, can't
// be read or has changed makes the whole answer none.
std::optional<LastInstall> lastInstall(const std::string& car, const std::string& gameCarFolder) {
    const auto record = readRecord(car);
    const GameFolderRecord* folder = record ? record->find(gameCarFolder) : nullptr;
    if (!folder || folder->lastSkin.empty()) return std::nullopt;
    for (const auto& file : folder->files) {
        // Entries from other skins are left out: if skin A wrote two files and B later replaced
        // one, only B's file decides whether B still counts as installed.
        if (file.skin != folder->lastSkin) continue;
        platform::FileStamp now;
        // The path is built from the caller's folder, not the recorded spelling, which may differ
        // when find matched through a link.
        if (platform::failed(platform::fileStamp(join(gameFolderOf(gameCarFolder, file.place), file.name), now)) ||
            now != file.written)
            return std::nullopt;
    }
    return LastInstall{folder->lastSkin, folder->lastInstalled};
}

}  // namespace core
