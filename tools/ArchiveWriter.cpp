#include "tools/ArchiveWriter.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "platform/text.h"
#include "tools/Rar5Writer.h"

namespace fixtures {

struct ArchiveWriter::Output {
    std::ofstream file;
    // Names are given in UTF-8: libarchive converts them with the C library's
    // multibyte functions, which must speak UTF-8 on POSIX meanwhile.
    platform::NarrowTextScope narrowText;

    static la_ssize_t write(struct archive*, void* self, const void* data, size_t size) {
        auto& out = static_cast<Output*>(self)->file;
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        return out ? static_cast<la_ssize_t>(size) : -1;
    }
};

namespace {

void check(struct archive* a, int result, const char* what) {
    if (result < ARCHIVE_WARN) {
        const char* text = archive_error_string(a);
        throw std::runtime_error(std::string(what) + ": " + (text ? text : "failed"));
    }
}

}  // namespace

ArchiveWriter::ArchiveWriter(const std::filesystem::path& file, ArchiveFormat format, const ArchiveOptions& options)
    : output_(std::make_unique<Output>()), archive_(archive_write_new()) {
    output_->file.open(file, std::ios::binary | std::ios::trunc);
    if (!output_->file) throw std::runtime_error("cannot write " + file.string());
    if (format == ArchiveFormat::SevenZip) {
        check(archive_, archive_write_set_format_7zip(archive_), "7z format");
        if (options.sevenZipStored)
            check(archive_, archive_write_set_format_option(archive_, "7zip", "compression", "store"),
                  "7z compression");
    } else {
        check(archive_, archive_write_set_format_zip(archive_), "zip format");
        check(archive_,
              archive_write_set_format_option(archive_, "zip", "compression",
                                              format == ArchiveFormat::ZipStored ? "store" : "deflate"),
              "zip compression");
        const std::string charset = options.zipNameCharset.empty() ? "UTF-8" : options.zipNameCharset;
        check(archive_, archive_write_set_format_option(archive_, "zip", "hdrcharset", charset.c_str()), "zip names");
        if (!options.zipPassphrase.empty()) {
            check(archive_, archive_write_set_format_option(archive_, "zip", "encryption", "zipcrypt"),
                  "zip encryption");
            check(archive_, archive_write_set_passphrase(archive_, options.zipPassphrase.c_str()), "passphrase");
        }
    }
    // No padding after the end: the archive is exactly its bytes.
    check(archive_, archive_write_set_bytes_in_last_block(archive_, 1), "block size");
    check(archive_, archive_write_open(archive_, output_.get(), nullptr, &Output::write, nullptr), "open");
}

ArchiveWriter::~ArchiveWriter() {
    if (archive_) archive_write_free(archive_);
}

void ArchiveWriter::add(const ArchiveItem& item) {
    archive_entry* entry = archive_entry_new();
    archive_entry_update_pathname_utf8(entry, item.name.c_str());
    archive_entry_set_mtime(entry, 1700000000, 0);
    switch (item.type) {
    case ArchiveItem::Type::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(item.data.size()));
        break;
    case ArchiveItem::Type::Folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        archive_entry_set_perm(entry, 0755);
        break;
    case ArchiveItem::Type::SymbolicLink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_perm(entry, 0777);
        archive_entry_update_symlink_utf8(entry, item.data.c_str());
        break;
    }
    const int result = archive_write_header(archive_, entry);
    archive_entry_free(entry);
    check(archive_, result, item.name.c_str());
    if (item.type == ArchiveItem::Type::File) write(item.data.data(), item.data.size());
}

void ArchiveWriter::beginFile(const std::string& name, std::uint64_t size) {
    archive_entry* entry = archive_entry_new();
    archive_entry_update_pathname_utf8(entry, name.c_str());
    archive_entry_set_mtime(entry, 1700000000, 0);
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(size));
    const int result = archive_write_header(archive_, entry);
    archive_entry_free(entry);
    check(archive_, result, name.c_str());
}

void ArchiveWriter::write(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const la_ssize_t n = archive_write_data(archive_, bytes, size);
        if (n <= 0) check(archive_, ARCHIVE_FATAL, "data");
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

void ArchiveWriter::close() {
    check(archive_, archive_write_close(archive_), "close");
    archive_write_free(archive_);
    archive_ = nullptr;
    output_->file.close();
    if (!output_->file) throw std::runtime_error("cannot finish the archive file");
}

void writeArchive(const std::filesystem::path& file, ArchiveFormat format, const std::vector<ArchiveItem>& items,
                  const ArchiveOptions& options) {
    ArchiveWriter writer(file, format, options);
    for (const auto& item : items) writer.add(item);
    writer.close();
}

namespace {

// LZMA of `data`, raw (no container): .lzma's 13-byte header is its coder
// properties (5 bytes) and a size left unknown, so the stream ends with a marker.
std::string lzma(const std::string& data, std::string& properties) {
    struct archive* a = archive_write_new();
    check(a, archive_write_set_format_raw(a), "raw format");
    check(a, archive_write_add_filter_lzma(a), "lzma");
    // The longest matches: a run of repeats costs a fraction of a bit each.
    check(a, archive_write_set_filter_option(a, "lzma", "compression-level", "9"), "lzma level");
    std::string out(std::max<std::size_t>(1 << 20, data.size() / 64), '\0');
    std::size_t used = 0;
    check(a, archive_write_open_memory(a, out.data(), out.size(), &used), "open");
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, "header");
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
    check(a, archive_write_header(a, entry), "header");
    archive_entry_free(entry);
    for (std::size_t at = 0; at < data.size();) {
        const la_ssize_t n = archive_write_data(a, data.data() + at, data.size() - at);
        if (n <= 0) check(a, ARCHIVE_FATAL, "data");
        at += static_cast<std::size_t>(n);
    }
    check(a, archive_write_close(a), "close");
    archive_write_free(a);
    out.resize(used);
    if (out.size() < 13) throw std::runtime_error("no lzma stream");
    properties = out.substr(0, 5);
    return out.substr(13);
}

// 7z's numbers: a first byte of all ones, then eight bytes little-endian.
std::string number7z(std::uint64_t value) {
    std::string bytes(1, '\xff');
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
    return bytes;
}

}  // namespace

std::string sevenZipDeclaringFolders(std::uint64_t folders) {
    constexpr char kEnd = 0x00, kHeader = 0x01, kFilesInfo = 0x05, kPackInfo = 0x06, kUnpackInfo = 0x07, kSize = 0x09,
                   kFolder = 0x0B, kUnpackSize = 0x0C, kEmptyStream = 0x0E, kName = 0x11, kEncodedHeader = 0x17;
    // Every entry an empty stream (a folder), named "a" in UTF-16 with its terminator.
    const std::string emptyStreams((folders + 7) / 8, '\xff');
    std::string header{kHeader, kFilesInfo};
    header += number7z(folders);
    header += kEmptyStream + number7z(emptyStreams.size()) + emptyStreams;
    header += kName + number7z(1 + 4 * folders) + std::string(1, '\0');
    header.reserve(header.size() + 4 * folders + 2);
    for (std::uint64_t i = 0; i < folders; ++i) header.append("a\0\0\0", 4);
    header += std::string{kEnd, kEnd};

    std::string properties;
    const std::string packed = lzma(header, properties);
    std::string encoded{kEncodedHeader, kPackInfo};
    encoded += number7z(0) + number7z(1) + kSize + number7z(packed.size()) + kEnd;
    // One folder of one coder, LZMA (3 1 1) with its five property bytes.
    encoded += std::string{kUnpackInfo, kFolder} + number7z(1) + std::string(1, '\0');
    encoded += number7z(1) + std::string{0x23, 0x03, 0x01, 0x01} + number7z(5) + properties;
    encoded += kUnpackSize + number7z(header.size()) + kEnd + kEnd;

    const std::string start =
        le::bytes(packed.size(), 8) + le::bytes(encoded.size(), 8) + le::bytes32(rar5::crc32(encoded));
    return std::string("7z\xbc\xaf\x27\x1c\x00\x04", 8) + le::bytes32(rar5::crc32(start)) + start + packed + encoded;
}

}  // namespace fixtures
