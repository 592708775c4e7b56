#include "tools/ArchiveWriter.h"

#include <archive.h>
#include <archive_entry.h>

#include <fstream>
#include <stdexcept>

#include "platform/text.h"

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

}  // namespace fixtures
