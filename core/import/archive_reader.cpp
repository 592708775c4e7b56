// Two readings of one opened archive file: the first reads the entries'
// headers only (a seekable zip its central directory, a 7z its header at the
// end; a solid RAR5 decodes its data on the way), the second reads the
// archive again from its start up to the last entry the import needs.
#include "core/import/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <exception>
#include <optional>
#include <string_view>

#include "core/shared/shown_name.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace core {

namespace {

// Reads of 64 KiB stay in the processor's cache between the read and the
// write of a stored entry; 1 MiB ones cost a third more system time.
constexpr std::size_t kReadBlock = 1 << 16;

// --- The archive file, fed to libarchive ------------------------------------

class ArchiveSource {
public:
    explicit ArchiveSource(StopRequest& stop) : stop(stop) {}

    platform::File file;
    bool ioFailed = false;
    StopRequest& stop;       // once it says stop, the reader is failed on purpose
    bool reporting = false;  // the writing pass: its reads are progress
    std::uint64_t fileSize = 0;
    std::uint64_t readSoFar = 0;
    // What a caller's hook threw inside the reader's callback: never through
    // libarchive's C frames, but once the reader has returned.
    std::exception_ptr hookFailure;

    void rethrowHookFailure() const {
        if (hookFailure) std::rethrow_exception(hookFailure);
    }

    static la_ssize_t read(archive* a, void* self, const void** buffer) {
        auto& source = *static_cast<ArchiveSource*>(self);
        try {
            return source.readBlock(a, buffer);
        } catch (...) {
            source.hookFailure = std::current_exception();
            archive_set_error(a, ECANCELED, "stopped");
            return -1;
        }
    }

    la_ssize_t readBlock(archive* a, const void** buffer) {
        if (stop()) {
            archive_set_error(a, ECANCELED, "stopped");
            return -1;
        }
        std::size_t got = 0;
        if (const auto err = file.read(buffer_.get(), kReadBlock, got)) {
            ioFailed = true;
            archive_set_error(a, EIO, "read failed");
            return -1;
        }
        *buffer = buffer_.get();
        if (const auto& progress = stop.control().progress; reporting && progress) {
            readSoFar = std::min(fileSize, readSoFar + got);
            progress(readSoFar, fileSize);
        }
        return static_cast<la_ssize_t>(got);
    }

    static la_int64_t seek(archive* a, void* self, la_int64_t offset, int whence) {
        auto& source = *static_cast<ArchiveSource*>(self);
        const auto from = whence == SEEK_SET   ? platform::File::SeekFrom::Start
                          : whence == SEEK_CUR ? platform::File::SeekFrom::Current
                                               : platform::File::SeekFrom::End;
        std::uint64_t position = 0;
        if (source.file.seek(offset, from, position)) {
            source.ioFailed = true;
            archive_set_error(a, EIO, "seek failed");
            return ARCHIVE_FATAL;
        }
        return static_cast<la_int64_t>(position);
    }

    // Skips no further than the file's end, and says how far it went.
    static la_int64_t skip(archive* a, void* self, la_int64_t request) {
        auto& source = *static_cast<ArchiveSource*>(self);
        std::uint64_t here = 0, size = 0;
        if (request <= 0) return 0;
        if (source.file.seek(0, platform::File::SeekFrom::Current, here) || source.file.size(size)) {
            source.ioFailed = true;
            archive_set_error(a, EIO, "seek failed");
            return ARCHIVE_FATAL;
        }
        const std::uint64_t target = std::min<std::uint64_t>(size, here + static_cast<std::uint64_t>(request));
        if (target <= here) return 0;
        std::uint64_t position = 0;
        if (source.file.seek(static_cast<std::int64_t>(target), platform::File::SeekFrom::Start, position)) {
            source.ioFailed = true;
            return ARCHIVE_FATAL;
        }
        return static_cast<la_int64_t>(position - here);
    }

private:
    // Not cleared first: only the bytes a read brings in are ever looked at.
    std::unique_ptr<char[]> buffer_ = std::make_unique_for_overwrite<char[]>(kReadBlock);
};

struct ReaderFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;

enum class Opened { Ok, NotAnArchive, Failed };

// A reader of the four formats players use, and nothing else (no tar, no raw
// data, no compression filters), opened at the file's start.
Opened openReader(ArchiveSource& source, Reader& reader) {
    std::uint64_t position = 0;
    if (source.file.seek(0, platform::File::SeekFrom::Start, position)) {
        source.ioFailed = true;
        return Opened::Failed;
    }
    reader.reset(archive_read_new());
    if (!reader) return Opened::Failed;
    archive* a = reader.get();
    archive_read_support_format_zip_seekable(a);
    archive_read_support_format_7zip(a);
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_set_format_option(a, "zip", "hdrcharset", platform::legacyZipNameCharset());
    archive_read_set_read_callback(a, &ArchiveSource::read);
    archive_read_set_seek_callback(a, &ArchiveSource::seek);
    archive_read_set_skip_callback(a, &ArchiveSource::skip);
    archive_read_set_callback_data(a, &source);
    if (archive_read_open1(a) == ARCHIVE_OK) return Opened::Ok;
    // Opening only bids the formats against the file's bytes: what fails
    // without an I/O error is no format of the four.
    return source.ioFailed || source.stop.requested() || source.hookFailure ? Opened::Failed : Opened::NotAnArchive;
}

// Whether the file begins as one of the formats does: such a file that the
// reader doesn't take is a damaged archive (a zip cut short has lost the
// directory at its end), not some other kind of file.
bool beginsLikeAnArchive(platform::File& file) {
    static constexpr std::array<std::string_view, 4> kSignatures = {
        std::string_view("PK\x03\x04", 4), std::string_view("PK\x05\x06", 4), std::string_view("7z\xBC\xAF\x27\x1C", 6),
        std::string_view("Rar!\x1A\x07", 6)};
    char head[8] = {};
    std::size_t got = 0;
    std::uint64_t position = 0;
    if (platform::failed(file.seek(0, platform::File::SeekFrom::Start, position)) ||
        platform::failed(file.read(head, sizeof head, got)))
        return false;
    const std::string_view start(head, got);
    return std::any_of(kSignatures.begin(), kSignatures.end(),
                       [&](std::string_view signature) { return start.starts_with(signature); });
}

// --- The entries ------------------------------------------------------------

ArchiveEntry describe(archive_entry* e) {
    ArchiveEntry entry;
    std::wstring fromUtf8;
    const char* utf8 = nullptr;
    if (const wchar_t* wide = archive_entry_pathname_w(e)) {
        entry = entryNamed(wide);
    } else if ((utf8 = archive_entry_pathname_utf8(e)) && platform::succeeded(platform::wideFromUtf8(utf8, fromUtf8))) {
        // The reader holds the name but can't give it as wide text where the
        // narrow encoding lacks one of its characters.
        entry = entryNamed(fromUtf8);
    } else if (utf8) {
        // The bytes as the archive holds them (RAR5 keeps them).
        entry.name = ArchiveEntry::Name::NotText;
        entry.shown = shownUtf8(utf8);
    } else if (const char* narrow = archive_entry_pathname(e)) {
        entry.name = ArchiveEntry::Name::NotText;
        entry.shown = shownName(narrow);
    } else {
        // The reader keeps nothing of it (a zip's name flagged as UTF-8).
        entry.name = ArchiveEntry::Name::Missing;
        entry.shown = std::string("?");
    }
    const auto type = archive_entry_filetype(e);
    if (type == AE_IFDIR) entry.kind = ArchiveEntry::Kind::Folder;
    else if (type == AE_IFREG && archive_entry_hardlink(e) == nullptr) entry.kind = ArchiveEntry::Kind::File;
    entry.encrypted = archive_entry_is_encrypted(e) != 0;
    if (archive_entry_size_is_set(e)) entry.declaredSize = archive_entry_size(e);
    return entry;
}

// The reason of a failure in the archive's bytes, or in reading the file.
std::string bytesFailure(const ArchiveSource& source) { return source.ioFailed ? "unreadable" : "damaged"; }

// Why the reader failed. What ends the archive at once is thrown: the
// caller's hook's failure, a stop on purpose, and, while decoding data, out
// of memory (a dictionary larger than the memory the import may have; in the
// header pass a header that declares more than memory holds is a damaged
// one). Anything else is the file's or the archive's bytes: its reason.
std::string readerFailure(archive* a, const ArchiveSource& source, bool decoding) {
    source.rethrowHookFailure();
    if (source.stop.requested()) throw ImportFailure::stopped();
    if (decoding && a && archive_errno(a) == ENOMEM) throw ImportFailure::ofArchive("too large");
    return bytesFailure(source);
}

[[noreturn]] void readerFailed(archive* a, const ArchiveSource& source, bool decoding = true) {
    throw ImportFailure::ofArchive(readerFailure(a, source, decoding));
}

// What one reading of the archive decodes, written or not: a solid 7z or RAR
// decodes the entries it skips as well, so those are read through here and
// counted, and a small archive can't keep the reader busy without bound.
class DecodeBudget {
public:
    explicit DecodeBudget(const ImportLimits& limits) : limits_(limits) {}

    void count(std::uint64_t bytes, bool unwritten) {
        if (total_ + bytes > limits_.maxArchiveBytes) throw ImportFailure::ofArchive("too large");
        total_ += bytes;
        if (!unwritten) return;
        if (unwritten_ + bytes > limits_.maxUnwrittenBytes) throw ImportFailure::ofArchive("too large");
        unwritten_ += bytes;
    }

    // Reads the current entry's data to its end, counting it; nothing is kept.
    void readThrough(archive* a, const ArchiveSource& source, bool unwritten) {
        for (;;) {
            const void* block = nullptr;
            std::size_t size = 0;
            la_int64_t offset = 0;
            const int r = archive_read_data_block(a, &block, &size, &offset);
            if (r == ARCHIVE_EOF) return;
            if (r == ARCHIVE_FATAL) readerFailed(a, source);
            // The entry's own damage (a CRC): not ours to judge; the next
            // header says whether the rest still reads.
            if (r != ARCHIVE_OK) return;
            // Highly compressed data may read no more of the file for
            // gigabytes: the read callback alone would hear a stop late.
            if (source.stop()) throw ImportFailure::stopped();
            count(size, unwritten);
        }
    }

private:
    const ImportLimits& limits_;
    std::uint64_t total_ = 0;
    std::uint64_t unwritten_ = 0;
};

// Whether the file is a solid RAR5 archive, whose reader decodes every entry
// it skips, even while it lists the headers; true where the main header can't
// be read (the reader then refuses the file anyway).
bool isSolidRar5(platform::File& file) {
    std::string head(64, '\0');
    std::size_t got = 0;
    std::uint64_t position = 0;
    if (platform::failed(file.seek(0, platform::File::SeekFrom::Start, position)) ||
        platform::failed(file.read(head.data(), head.size(), got)))
        return true;
    head.resize(got);
    if (!head.starts_with(std::string_view("Rar!\x1A\x07\x01\x00", 8))) return false;
    std::size_t at = 8 + 4;  // the signature, the header's CRC32
    const auto vint = [&](std::uint64_t& value) {
        value = 0;
        for (int shift = 0; shift < 64 && at < head.size(); shift += 7) {
            const auto byte = static_cast<unsigned char>(head[at++]);
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80)) return true;
        }
        return false;
    };
    constexpr std::uint64_t kMainHeader = 1, kHasExtra = 0x1, kHasData = 0x2, kSolid = 0x4;
    std::uint64_t size = 0, type = 0, flags = 0, skipped = 0, archiveFlags = 0;
    if (!vint(size) || !vint(type) || type != kMainHeader || !vint(flags)) return true;
    if ((flags & kHasExtra) && !vint(skipped)) return true;
    if ((flags & kHasData) && !vint(skipped)) return true;
    if (!vint(archiveFlags)) return true;
    return (archiveFlags & kSolid) != 0;
}

// Far more than a skin pack holds, and what keeps the entries' list small: a
// directory of millions of entries or of megabyte names is refused.
constexpr std::size_t kMaxEntries = 100000;
constexpr std::size_t kMaxNameBytes = 16u << 20;

bool isRar(archive* a) {
    const int format = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
    return format == ARCHIVE_FORMAT_RAR || format == ARCHIVE_FORMAT_RAR_V5;
}

// RAR keeps no directory: its readers take a file that ends between two
// entries, or inside the next one's header, for a whole archive. A whole one
// ends with an end-of-archive block (behind it, or behind service blocks),
// so where the reader looked for the next header a whole block header must
// follow: its size (RAR 4: 16 bits after CRC16, type and flags; RAR 5: the
// variable-length integer after the CRC32) must fit in the bytes left.
bool rarEndsWhole(archive* a, ArchiveSource& source) {
    const la_int64_t from = archive_read_header_position(a);
    std::uint64_t size = 0, position = 0;
    if (from < 0 || source.file.size(size) || static_cast<std::uint64_t>(from) >= size ||
        source.file.seek(from, platform::File::SeekFrom::Start, position)) {
        return false;
    }
    const std::uint64_t left = size - static_cast<std::uint64_t>(from);
    unsigned char head[16] = {};
    std::size_t got = 0;
    if (source.file.read(head, sizeof head, got)) return false;
    if ((archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_RAR) {
        const std::uint64_t blockHead = static_cast<std::uint64_t>(head[5] | head[6] << 8);
        return got >= 7 && blockHead >= 7 && blockHead <= left;
    }
    std::uint64_t headerSize = 0;
    for (std::size_t i = 4, shift = 0; i < got && shift < 64; ++i, shift += 7) {
        headerSize |= static_cast<std::uint64_t>(head[i] & 0x7F) << shift;
        if (!(head[i] & 0x80)) return headerSize > 0 && i + 1 + headerSize <= left;
    }
    return false;
}

// libarchive takes a name it can't convert for a failed allocation, and ends
// the process ("No memory"), when errno still says ENOMEM from an earlier
// refusal (a header of another archive declaring gigabytes): each header is
// read with errno clear.
int nextHeader(archive* a, archive_entry** e) {
    errno = 0;
    return archive_read_next_header(a, e);
}

// `budget`, for a reader whose skipping decodes: every file entry is read
// through and counted.
void readEntries(archive* a, ArchiveSource& source, DecodeBudget* budget, std::vector<ArchiveEntry>& entries) {
    entries.clear();
    std::size_t nameBytes = 0;
    for (;;) {
        archive_entry* e = nullptr;
        const int r = nextHeader(a, &e);
        if (r == ARCHIVE_EOF) {
            // A reader that fails on a header (say, its memory for a name declared
            // absurdly long is refused) may answer "end" with the error recorded.
            if (archive_errno(a) != 0) readerFailed(a, source, false);
            if (isRar(a) && !rarEndsWhole(a, source)) throw ImportFailure::ofArchive(bytesFailure(source));
            return;
        }
        // A warning is about one entry's name or attributes: the entry is read.
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) readerFailed(a, source, false);
        if (source.stop()) throw ImportFailure::stopped();
        entries.push_back(describe(e));
        // RAR 5's file copy (a reference to another entry's data) comes as a
        // regular file without a size: every other file of RAR 5 declares one.
        if ((archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_RAR_V5 &&
            entries.back().kind == ArchiveEntry::Kind::File && !archive_entry_size_is_set(e)) {
            entries.back().kind = ArchiveEntry::Kind::Other;
        }
        nameBytes += entries.back().shown.size();
        if (entries.size() > kMaxEntries || nameBytes > kMaxNameBytes)
            throw ImportFailure::ofArchive("too many entries");
        const ArchiveEntry& entry = entries.back();
        if (budget && entry.kind == ArchiveEntry::Kind::File && !entry.encrypted)
            budget->readThrough(a, source, !looksWanted(entry.shown));
    }
}

}  // namespace

struct ArchiveReader::State {
    State(const std::string& path, const ImportLimits& limits, StopRequest& stop)
        : path(path), limits(limits), source(stop) {}

    const std::string path;
    const ImportLimits& limits;
    ArchiveSource source;
    platform::FileStamp stamp;  // the file's as it was opened
    // The second reading's.
    Reader reader;
    std::optional<DecodeBudget> budget;
};

ArchiveReader::ArchiveReader(const std::string& path, const ImportLimits& limits, StopRequest& stop)
    : state_(std::make_unique<State>(path, limits, stop)) {}

ArchiveReader::~ArchiveReader() = default;

void ArchiveReader::open() {
    State& s = *state_;
    if (const auto err = s.source.file.open(s.path, platform::File::Mode::ReadOnly)) {
        const bool missing = err == platform::error::kNotFound || err == platform::error::kPathNotFound;
        throw ImportFailure::ofArchive(missing ? "not found" : "unreadable");
    }
    if (platform::failed(platform::fileStamp(s.path, s.stamp))) throw ImportFailure::ofArchive("unreadable");
}

bool ArchiveReader::list(std::vector<ArchiveEntry>& entries) {
    ArchiveSource& source = state_->source;
    // Before the reader moves through the file.
    const bool listingDecodes = isSolidRar5(source.file);
    Reader reader;
    switch (openReader(source, reader)) {
    case Opened::Ok: break;
    case Opened::NotAnArchive:
        if (!beginsLikeAnArchive(source.file)) return false;
        [[fallthrough]];
    case Opened::Failed: readerFailed(reader.get(), source, false);
    }
    DecodeBudget listing(state_->limits);
    readEntries(reader.get(), source, listingDecodes ? &listing : nullptr, entries);
    return true;
}

void ArchiveReader::rewind() {
    State& s = *state_;
    if (s.source.stop()) throw ImportFailure::stopped();
    if (s.source.file.size(s.source.fileSize)) s.source.fileSize = 0;
    s.source.reporting = true;
    s.reader.reset();
    if (openReader(s.source, s.reader) != Opened::Ok) readerFailed(s.reader.get(), s.source);
    s.budget.emplace(s.limits);
}

void ArchiveReader::nextEntry(const ArchiveEntry& listed) {
    State& s = *state_;
    archive* a = s.reader.get();
    archive_entry* e = nullptr;
    const int r = nextHeader(a, &e);
    if (r == ARCHIVE_EOF) throw ImportFailure::ofArchive("damaged");
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) readerFailed(a, s.source);
    if (s.source.stop()) throw ImportFailure::stopped();
    // The same entry as in the first reading, or the file changed under us.
    const ArchiveEntry again = describe(e);
    if (again.name != listed.name || again.parts != listed.parts || again.shown != listed.shown)
        throw ImportFailure::ofArchive("damaged");
}

void ArchiveReader::passOver(const ArchiveEntry& entry) {
    State& s = *state_;
    archive* a = s.reader.get();
    // A zip skips by seeking; the others decode what they skip.
    const bool skipDecodes = (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) != ARCHIVE_FORMAT_ZIP;
    if (skipDecodes && entry.kind == ArchiveEntry::Kind::File && !entry.encrypted)
        s.budget->readThrough(a, s.source, true);
}

EntryOutcome ArchiveReader::readData(const ArchiveEntry& entry, const BlockSink& write) {
    State& s = *state_;
    archive* a = s.reader.get();
    ArchiveSource& source = s.source;
    const auto damaged = [] { return EntryOutcome::endsArchive("damaged"); };
    std::uint64_t written = 0;
    for (;;) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(a, &block, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) return EntryOutcome::endsArchive(readerFailure(a, source, true));
        if (source.stop()) throw ImportFailure::stopped();
        if (offset < 0 || static_cast<std::uint64_t>(offset) < written) return damaged();
        const std::uint64_t end = static_cast<std::uint64_t>(offset) + size;
        // Never past what the archive declares, nor past the limits.
        if (entry.declaredSize >= 0 && end > static_cast<std::uint64_t>(entry.declaredSize)) return damaged();
        if (end > s.limits.maxEntryBytes) return EntryOutcome::refused("too large");
        s.budget->count(end - written, false);
        // A gap (sparse data) is zeros.
        static const std::array<char, 1 << 16> kZeros{};
        while (written < static_cast<std::uint64_t>(offset)) {
            const auto n = static_cast<std::size_t>(
                std::min<std::uint64_t>(kZeros.size(), static_cast<std::uint64_t>(offset) - written));
            if (auto taken = write(kZeros.data(), n); !taken.isWritten()) return taken;
            written += n;
        }
        if (auto taken = write(block, size); !taken.isWritten()) return taken;
        written += size;
    }
    if (entry.declaredSize >= 0 && written != static_cast<std::uint64_t>(entry.declaredSize)) return damaged();
    return EntryOutcome::written();
}

void ArchiveReader::checkUnchanged() {
    platform::FileStamp now;
    if (platform::failed(platform::fileStamp(state_->path, now)) || now != state_->stamp)
        throw ImportFailure::ofArchive("damaged");
}

}  // namespace core
