// Two passes over one opened archive file: the first reads the entries'
// headers only (a seekable zip its central directory, a 7z its header at the
// end; a solid RAR5 decodes its data on the way) and decides the layout, the
// second reads the archive again from its start up to the last entry it
// needs and streams the chosen entries into new files, checking that each
// entry is the one the first pass saw.
#include "core/import.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/library.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace core {

namespace {

using platform::join;
using Status = ImportResult::Status;

// Reads of 64 KiB stay in the processor's cache between the read and the
// write of a stored entry; 1 MiB ones cost a third more system time.
constexpr std::size_t kReadBlock = 1 << 16;

// --- The archive file, fed to libarchive ------------------------------------

class ArchiveSource {
public:
    explicit ArchiveSource(const ImportControl& control) : control(control) {}

    platform::File file;
    bool ioFailed = false;
    const ImportControl& control;
    bool stopped = false;    // the caller asked to stop: the reader was failed on purpose
    bool reporting = false;  // the writing pass: its reads are progress
    std::uint64_t fileSize = 0;
    std::uint64_t readSoFar = 0;
    // What a caller's hook threw inside the reader's callback: never through
    // libarchive's C frames, but once the reader has returned.
    std::exception_ptr hookFailure;

    bool stopRequested() {
        if (!stopped && control.stopRequested && control.stopRequested()) stopped = true;
        return stopped;
    }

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
        if (stopRequested()) {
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
        if (reporting && control.progress) {
            readSoFar = std::min(fileSize, readSoFar + got);
            control.progress(readSoFar, fileSize);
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
    return source.ioFailed || source.stopped || source.hookFailure ? Opened::Failed : Opened::NotAnArchive;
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
    if (file.seek(0, platform::File::SeekFrom::Start, position) || file.read(head, sizeof head, got)) return false;
    const std::string_view start(head, got);
    return std::any_of(kSignatures.begin(), kSignatures.end(),
                       [&](std::string_view signature) { return start.starts_with(signature); });
}

// --- Names ------------------------------------------------------------------

// Control characters: Windows refuses them in a file name, and a terminal
// obeys them when a line shows them.
bool isControl(std::uint32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

// Characters that reorder the text around them on the screen.
bool isBidiControl(std::uint32_t c) {
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isSurrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

std::uint32_t codeOf(wchar_t c) { return static_cast<std::uint32_t>(c) & (sizeof(wchar_t) == 2 ? 0xFFFFu : ~0u); }

bool hasControl(std::wstring_view name) {
    return std::any_of(name.begin(), name.end(), [](wchar_t c) { return isControl(codeOf(c)); });
}

bool hasControl(std::string_view narrow) {
    std::wstring wide;
    if (platform::wideFromNarrow(narrow, wide)) return hasControl(wide);
    return std::any_of(narrow.begin(), narrow.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); });
}

// A shown name in pieces: a character (or a surrogate pair) as it is, or an escape.
struct ShownPiece {
    std::wstring text;
    bool escape = false;
};

ShownPiece escapeOf(wchar_t kind, std::uint32_t value, int digits) {
    static constexpr wchar_t kHex[] = L"0123456789abcdef";
    ShownPiece piece{{L'\\', kind}, true};
    for (int i = digits - 1; i >= 0; --i) piece.text.push_back(kHex[(value >> (4 * i)) & 0xF]);
    return piece;
}

void addShown(std::vector<ShownPiece>& pieces, std::wstring_view wide) {
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const std::uint32_t c = codeOf(wide[i]);
        if (c < 0x20 || c == 0x7F) {
            pieces.push_back(escapeOf(L'x', c, 2));
        } else if (isControl(c) || isBidiControl(c)) {
            pieces.push_back(escapeOf(L'u', c, 4));
        } else if (isSurrogate(c)) {
            const bool pair = sizeof(wchar_t) == 2 && c < 0xDC00 && i + 1 < wide.size() &&
                              codeOf(wide[i + 1]) >= 0xDC00 && codeOf(wide[i + 1]) <= 0xDFFF;
            if (pair) {
                pieces.push_back({std::wstring(wide.substr(i, 2))});
                ++i;
            } else {
                pieces.push_back(escapeOf(L'u', c, 4));
            }
        } else {
            pieces.push_back({std::wstring(1, wide[i])});
        }
    }
}

bool isHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

// Whether `text` begins as what follows the "\" of an escape does.
bool readsAsEscape(std::wstring_view text) {
    const std::size_t digits = text.starts_with(L'x') ? 2 : text.starts_with(L'u') ? 4 : 0;
    return digits && text.size() > digits && std::all_of(text.begin() + 1, text.begin() + 1 + digits, isHexDigit);
}

std::string shownFrom(const std::vector<ShownPiece>& pieces) {
    std::wstring shown;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].escape || pieces[i].text != L"\\") {
            shown += pieces[i].text;
            continue;
        }
        // A "\" that would read as an escape with what follows is one itself.
        std::wstring after;
        for (std::size_t j = i + 1; j < pieces.size() && after.size() < 5; ++j) after += pieces[j].text;
        shown += readsAsEscape(after) ? L"\\x5c" : L"\\";
    }
    return platform::narrowForDisplay(shown);
}

bool needsNoEscape(wchar_t c) { return codeOf(c) >= 0x20 && codeOf(c) < 0x7F && c != L'\\'; }

std::string shownWide(std::wstring_view wide);

// UTF-8 bytes, each byte of what is no character escaped.
std::string shownUtf8(std::string_view utf8) {
    std::wstring wide;
    if (platform::wideFromUtf8(utf8, wide)) return shownWide(wide);
    std::vector<ShownPiece> pieces;
    while (!utf8.empty()) {
        const auto lead = static_cast<unsigned char>(utf8[0]);
        const std::size_t size = std::min<std::size_t>(utf8.size(), lead >= 0xF0   ? 4
                                                                    : lead >= 0xE0 ? 3
                                                                    : lead >= 0xC0 ? 2
                                                                                   : 1);
        if (platform::wideFromUtf8(utf8.substr(0, size), wide)) {
            addShown(pieces, wide);
            utf8.remove_prefix(size);
        } else {
            pieces.push_back(escapeOf(L'x', lead, 2));
            utf8.remove_prefix(1);
        }
    }
    return shownFrom(pieces);
}

std::string shownWide(std::wstring_view wide) {
    if (std::all_of(wide.begin(), wide.end(), [](wchar_t c) { return needsNoEscape(c) || codeOf(c) >= 0xA0; }) &&
        std::none_of(wide.begin(), wide.end(),
                     [](wchar_t c) { return isBidiControl(codeOf(c)) || isSurrogate(codeOf(c)); }))
        return platform::narrowForDisplay(wide);
    std::vector<ShownPiece> pieces;
    addShown(pieces, wide);
    return shownFrom(pieces);
}

wchar_t foldWide(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

std::wstring foldedWide(std::wstring_view name) {
    std::wstring folded(name);
    for (auto& c : folded) c = foldWide(c);
    return folded;
}

bool endsWithFolded(std::wstring_view name, std::wstring_view lowerSuffix) {
    return name.size() >= lowerSuffix.size() &&
           foldedWide(name.substr(name.size() - lowerSuffix.size())) == lowerSuffix;
}

bool isAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

struct SplitName {
    std::vector<std::wstring> parts;
    bool unsafe = false;  // a ".." component
};

SplitName splitName(std::wstring_view name) {
    SplitName split;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find_first_of(L"/\\", start), name.size());
        std::wstring part(name.substr(start, end - start));
        // A drive, "C:" alone or before a name ("C:x.dds"), at the start only.
        if (split.parts.empty() && start == 0 && part.size() >= 2 && part[1] == L':' && isAsciiLetter(part[0])) {
            part.erase(0, 2);
        }
        if (part == L"..") split.unsafe = true;
        else if (!part.empty() && part != L".") split.parts.push_back(std::move(part));
        start = end + 1;
    }
    return split;
}

std::wstring keyOf(const std::vector<std::wstring>& parts, std::size_t count) {
    std::wstring key;
    for (std::size_t i = 0; i < count; ++i) {
        key += foldedWide(parts[i]);
        key += L'/';
    }
    return key;
}

std::string withoutExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// --- Pass 1: what the archive holds ------------------------------------------

enum class Kind { File, Folder, Other };
enum class Place { None, Top, Textures };  // where a wanted entry goes in its skin

struct Entry {
    std::optional<std::wstring> wideName;  // none when the reader can't convert it
    std::string shown;                     // the name as in the archive, for lines
    SplitName split;
    Kind kind = Kind::Other;
    bool encrypted = false;
    std::int64_t declaredSize = -1;
    bool nameless = false;  // no name at all: what it would be is unknown
};

// The last component's kind: a name the skin would take, and where.
Place wantedPlace(const std::vector<std::wstring>& parts) {
    if (parts.empty()) return Place::None;
    const std::wstring& last = parts.back();
    if (endsWithFolded(last, L".ini") || foldedWide(last) == L"screen.jpg") return Place::Top;
    if (parts.size() >= 2 && foldedWide(parts[parts.size() - 2]) == L"textures" && endsWithFolded(last, L".dds"))
        return Place::Textures;
    return Place::None;
}

// The key of the skin folder a wanted entry lies in.
std::wstring skinKeyOf(const std::vector<std::wstring>& parts, Place place) {
    return keyOf(parts, parts.size() - (place == Place::Textures ? 2 : 1));
}

bool looksWanted(const std::string& shown) {
    std::string folded = platform::foldedName(shown);
    const auto cut = folded.find_last_of("/\\");
    if (cut != std::string::npos) folded.erase(0, cut + 1);
    return folded.ends_with(".ini") || folded.ends_with(".dds") || folded == "screen.jpg";
}

Entry describe(archive_entry* e) {
    Entry entry;
    std::wstring fromUtf8;
    const char* utf8 = nullptr;
    if (const wchar_t* wide = archive_entry_pathname_w(e)) {
        entry.wideName = wide;
    } else if ((utf8 = archive_entry_pathname_utf8(e)) && platform::wideFromUtf8(utf8, fromUtf8)) {
        // The reader holds the name but can't give it as wide text where the
        // narrow encoding lacks one of its characters.
        entry.wideName = std::move(fromUtf8);
    }
    if (entry.wideName) {
        entry.shown = shownWide(*entry.wideName);
        entry.split = splitName(*entry.wideName);
    } else if ((utf8 = archive_entry_pathname_utf8(e))) {
        // The bytes as the archive holds them (RAR5 keeps them).
        entry.shown = shownUtf8(utf8);
    } else if (const char* narrow = archive_entry_pathname(e)) {
        entry.shown = shownName(narrow);
    } else {
        // The reader keeps nothing of it (a zip's name flagged as UTF-8).
        entry.shown = "?";
        entry.nameless = true;
    }
    const auto type = archive_entry_filetype(e);
    if (type == AE_IFDIR) entry.kind = Kind::Folder;
    else if (type == AE_IFREG && archive_entry_hardlink(e) == nullptr) entry.kind = Kind::File;
    entry.encrypted = archive_entry_is_encrypted(e) != 0;
    if (archive_entry_size_is_set(e)) entry.declaredSize = archive_entry_size(e);
    return entry;
}

struct ArchiveFailure {
    std::string reason;
};

// The caller asked to stop: the archive makes nothing more.
struct Stopped {};

// Why the reader failed: stopped on purpose, the file, or the archive's
// bytes; while decoding data also out of memory (a dictionary larger than the
// memory the import may have). In the header pass a header that declares
// more than memory holds is a damaged one.
[[noreturn]] void readerFailed(archive* a, const ArchiveSource& source, bool decoding = true) {
    source.rethrowHookFailure();
    if (source.stopped) throw Stopped{};
    if (decoding && a && archive_errno(a) == ENOMEM) throw ArchiveFailure{"too large"};
    throw ArchiveFailure{source.ioFailed ? "unreadable" : "damaged"};
}

// What one reading of the archive decodes, written or not: a solid 7z or RAR
// decodes the entries it skips as well, so those are read through here and
// counted, and a small archive can't keep the reader busy without bound.
class DecodeBudget {
public:
    explicit DecodeBudget(const ImportLimits& limits) : limits_(limits) {}

    void count(std::uint64_t bytes, bool unwritten) {
        if (total_ + bytes > limits_.maxArchiveBytes) throw ArchiveFailure{"too large"};
        total_ += bytes;
        if (!unwritten) return;
        if (unwritten_ + bytes > limits_.maxUnwrittenBytes) throw ArchiveFailure{"too large"};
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
    if (file.seek(0, platform::File::SeekFrom::Start, position) || file.read(head.data(), head.size(), got))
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
std::vector<Entry> readEntries(archive* a, ArchiveSource& source, DecodeBudget* budget) {
    std::vector<Entry> entries;
    std::size_t nameBytes = 0;
    for (;;) {
        archive_entry* e = nullptr;
        const int r = nextHeader(a, &e);
        if (r == ARCHIVE_EOF) {
            // A reader that fails on a header (say, its memory for a name declared
            // absurdly long is refused) may answer "end" with the error recorded.
            if (archive_errno(a) != 0) readerFailed(a, source, false);
            if (isRar(a) && !rarEndsWhole(a, source)) throw ArchiveFailure{source.ioFailed ? "unreadable" : "damaged"};
            return entries;
        }
        // A warning is about one entry's name or attributes: the entry is read.
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) readerFailed(a, source, false);
        if (source.stopRequested()) throw Stopped{};
        entries.push_back(describe(e));
        // RAR 5's file copy (a reference to another entry's data) comes as a
        // regular file without a size: every other file of RAR 5 declares one.
        if ((archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_RAR_V5 &&
            entries.back().kind == Kind::File && !archive_entry_size_is_set(e)) {
            entries.back().kind = Kind::Other;
        }
        nameBytes += entries.back().shown.size();
        if (entries.size() > kMaxEntries || nameBytes > kMaxNameBytes) throw ArchiveFailure{"too many entries"};
        const Entry& entry = entries.back();
        if (budget && entry.kind == Kind::File && !entry.encrypted)
            budget->readThrough(a, source, !looksWanted(entry.shown));
    }
}

// --- The plan ---------------------------------------------------------------

struct Skin {
    std::vector<std::wstring> folder;  // as in the archive
    std::size_t firstEntry = 0;
    std::string name;                  // the folder name it wants
    std::string temporary;             // made when its first file is written
    std::vector<std::string> written;  // files in `temporary`, for clean-up
    bool texturesMade = false;
    bool placed = false;
};

struct Planned {
    std::size_t skin = 0;
    Place place = Place::None;
    std::string name;     // the file name, narrow
    std::string refusal;  // a reason: not written
};

// Which folders hold skins: the topmost only, in the order they first appear.
std::vector<Skin> findSkins(const std::vector<Entry>& entries) {
    std::map<std::wstring, Skin> byKey;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        if (!entry.wideName || entry.split.unsafe || entry.kind == Kind::Folder) continue;
        const Place place = wantedPlace(entry.split.parts);
        if (place == Place::None) continue;
        const std::size_t depth = entry.split.parts.size() - (place == Place::Textures ? 2 : 1);
        const std::wstring key = keyOf(entry.split.parts, depth);
        if (!byKey.count(key)) {
            Skin skin;
            skin.folder.assign(entry.split.parts.begin(), entry.split.parts.begin() + static_cast<long>(depth));
            skin.firstEntry = i;
            byKey.emplace(key, std::move(skin));
        }
    }
    // In sorted order the folders inside a folder follow it in one run (keys
    // end with "/"), so one pass finds the outer ones, in time linear in the
    // names' length however deep they go.
    std::vector<Skin> skins;
    const std::wstring* outer = nullptr;
    for (auto& [key, skin] : byKey) {
        if (outer && key.starts_with(*outer)) continue;
        outer = &key;
        skins.push_back(std::move(skin));
    }
    std::sort(skins.begin(), skins.end(), [](const Skin& a, const Skin& b) { return a.firstEntry < b.firstEntry; });
    return skins;
}

// The car folder of the library whose name equals `name` ignoring case, the
// exact one first, as the library spells it (a case-insensitive file system
// would also open it under the archive's spelling); empty when there is none.
std::string carFolderNamed(const std::string& library, const std::string& name) {
    if (!platform::isPlainName(name)) return {};
    const std::string folded = platform::foldedName(name);
    std::string found;
    for (const auto& entry : platform::walk(library, "*", platform::Mask::Directories)) {
        if (!entry.isFolder) continue;
        if (entry.name == name) return entry.name;
        if (found.empty() && platform::foldedName(entry.name) == folded) found = entry.name;
    }
    return found;
}

// --- Pass 2: writing --------------------------------------------------------

// Removes what an unfinished import made: the files it wrote, the textures
// folder, the temporary folder; never anything it didn't make.
class Workspace {
public:
    explicit Workspace(std::vector<Skin>& skins) : skins_(skins) {}
    ~Workspace() {
        for (auto& skin : skins_) {
            if (!skin.placed) discard(skin);
        }
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    static void discard(Skin& skin) {
        if (skin.temporary.empty()) return;
        for (const auto& file : skin.written) (void)platform::removeFile(file);
        if (skin.texturesMade) (void)platform::removeEmptyFolder(join(skin.temporary, "textures"));
        (void)platform::removeEmptyFolder(skin.temporary);
        skin.temporary.clear();
        skin.written.clear();
    }

private:
    std::vector<Skin>& skins_;
};

struct EntryFailure {
    std::string reason;
    bool wholeArchive = false;
    bool created = true;  // its file was made, and is to be removed
};

std::string writeReason(const std::error_code& err) {
    if (platform::isDiskFull(err)) return "disk full";
    if (platform::isAccessDenied(err)) return "access denied";
    if (platform::isNameTooLong(err)) return "name too long";
    return "not written, " + err.message();
}

class Extractor {
public:
    Extractor(archive* a, ArchiveSource& source, const ImportLimits& limits, DecodeBudget& budget)
        : a_(a), source_(source), limits_(limits), budget_(budget) {}

    // Streams the current entry's data into `path`, a new file.
    void extract(const Entry& entry, const std::string& path, Skin& skin) {
        platform::File out;
        if (const auto err = out.open(path, platform::File::Mode::CreateNew)) {
            // A name longer than the file system takes is this entry's own fault.
            throw EntryFailure{writeReason(err), !platform::isNameTooLong(err), false};
        }
        skin.written.push_back(path);
        std::uint64_t written = 0;
        for (;;) {
            const void* block = nullptr;
            std::size_t size = 0;
            la_int64_t offset = 0;
            const int r = archive_read_data_block(a_, &block, &size, &offset);
            if (r == ARCHIVE_EOF) break;
            if (r != ARCHIVE_OK) {
                source_.rethrowHookFailure();
                if (source_.stopped) throw Stopped{};
                if (archive_errno(a_) == ENOMEM) throw ArchiveFailure{"too large"};
                throw EntryFailure{source_.ioFailed ? "unreadable" : "damaged", true};
            }
            if (source_.stopRequested()) throw Stopped{};
            if (offset < 0 || static_cast<std::uint64_t>(offset) < written) throw EntryFailure{"damaged", true};
            const std::uint64_t end = static_cast<std::uint64_t>(offset) + size;
            // Never past what the archive declares, nor past the limits.
            if (entry.declaredSize >= 0 && end > static_cast<std::uint64_t>(entry.declaredSize))
                throw EntryFailure{"damaged", true};
            if (end > limits_.maxEntryBytes) throw EntryFailure{"too large", false};
            budget_.count(end - written, false);
            // A gap (sparse data) is zeros.
            static const std::array<char, 1 << 16> kZeros{};
            while (written < static_cast<std::uint64_t>(offset)) {
                const auto n = static_cast<std::size_t>(
                    std::min<std::uint64_t>(kZeros.size(), static_cast<std::uint64_t>(offset) - written));
                write(out, kZeros.data(), n);
                written += n;
            }
            write(out, block, size);
            written += size;
        }
        if (entry.declaredSize >= 0 && written != static_cast<std::uint64_t>(entry.declaredSize))
            throw EntryFailure{"damaged", true};
        if (const auto err = out.close()) throw EntryFailure{writeReason(err), true};
    }

private:
    static void write(platform::File& out, const void* data, std::size_t size) {
        std::size_t done = 0;
        if (const auto err = out.write(data, size, done)) throw EntryFailure{writeReason(err), true};
    }

    archive* a_;
    ArchiveSource& source_;
    const ImportLimits& limits_;
    DecodeBudget& budget_;
};

// Renames the finished skin to its name, or "<name> (2)", "(3)" … where a
// folder of that name (ignoring case) is there; answers the name it took.
// `taken`: the car folder's names, folded, listed once per import and kept up
// to date here, so that placing many skins costs no list each.
std::error_code placeSkin(const std::string& carFolder, Skin& skin, std::unordered_set<std::string>& taken,
                          std::string& placedName) {
    for (int n = 1; n < 10000; ++n) {
        placedName = n == 1 ? skin.name : skin.name + " (" + std::to_string(n) + ")";
        std::string folded = platform::foldedName(placedName);
        if (taken.count(folded)) continue;
        const auto err = platform::renameFolderNoReplace(skin.temporary, join(carFolder, placedName));
        if (!err || platform::isAlreadyExists(err)) taken.insert(std::move(folded));
        if (!err) return {};
        if (!platform::isAlreadyExists(err)) return err;
    }
    return platform::error::kFileExists;
}

// --- A skin already in the library ------------------------------------------

using FileSet = std::map<std::string, std::string>;  // "car.ini", "textures/body.dds" (folded) -> path

// The files of a skin folder as an import makes it: files at its top and in
// its textures folder; false when it holds anything else (another folder, a
// link, two names that differ only in case).
bool skinFilesOf(const std::string& folder, FileSet& files) {
    using Kind = platform::FolderItem::Kind;
    std::vector<platform::FolderItem> items, textures;
    if (!platform::listFolder(folder, items)) return false;
    for (const auto& item : items) {
        const std::string folded = platform::foldedName(item.name);
        if (item.kind == Kind::File) {
            if (!files.emplace(folded, join(folder, item.name)).second) return false;
        } else if (item.kind == Kind::Folder && folded == "textures" && textures.empty()) {
            const std::string texturesFolder = join(folder, item.name);
            if (!platform::listFolder(texturesFolder, textures)) return false;
            for (const auto& texture : textures) {
                if (texture.kind != Kind::File ||
                    !files.emplace("textures/" + platform::foldedName(texture.name), join(texturesFolder, texture.name))
                         .second)
                    return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

bool sameBytes(const std::string& a, const std::string& b) {
    platform::File fileA, fileB;
    if (fileA.open(a, platform::File::Mode::ReadOnly) || fileB.open(b, platform::File::Mode::ReadOnly)) return false;
    std::vector<char> bufferA(kReadBlock), bufferB(kReadBlock);
    for (;;) {
        std::size_t gotA = 0, gotB = 0;
        if (fileA.read(bufferA.data(), kReadBlock, gotA) || fileB.read(bufferB.data(), kReadBlock, gotB)) return false;
        if (gotA != gotB ||
            !std::equal(bufferA.begin(), bufferA.begin() + static_cast<std::ptrdiff_t>(gotA), bufferB.begin()))
            return false;
        if (gotA < kReadBlock) return true;
    }
}

// Whether `name` is `base` or "<base> (<n>)", as placeSkin names, ignoring case.
bool isPlacedNameOf(const std::string& name, const std::string& base) {
    const std::string folded = platform::foldedName(name), foldedBase = platform::foldedName(base);
    if (folded == foldedBase) return true;
    if (!folded.starts_with(foldedBase + " (") || !folded.ends_with(")")) return false;
    const std::string digits = folded.substr(foldedBase.size() + 2, folded.size() - foldedBase.size() - 3);
    return !digits.empty() && digits.size() <= 4 && digits[0] != '0' &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A folder of the car, named as the skin would be placed, that holds the same
// files (names ignoring case) with the same bytes as the finished skin. Sizes
// are compared first; bytes only where every size matches, each file once,
// and for a bounded number of such folders.
std::optional<std::string> sameSkinIn(const std::string& carFolder, const Skin& skin) {
    constexpr int kMaxCompared = 8;
    FileSet made;
    if (!skinFilesOf(skin.temporary, made)) return std::nullopt;
    std::map<std::string, std::uint64_t> sizes;
    for (const auto& [key, path] : made) {
        platform::FileStamp stamp;
        if (platform::fileStamp(path, stamp)) return std::nullopt;
        sizes[key] = stamp.size;
    }
    int compared = 0;
    for (const auto& entry : platform::walk(carFolder, "*", platform::Mask::AnyFile)) {
        if (!entry.isFolder || !isPlacedNameOf(entry.name, skin.name)) continue;
        FileSet there;
        if (!skinFilesOf(join(carFolder, entry.name), there) || there.size() != made.size()) continue;
        const bool sameSizes = std::all_of(there.begin(), there.end(), [&](const auto& file) {
            platform::FileStamp stamp;
            const auto size = sizes.find(file.first);
            return size != sizes.end() && !platform::fileStamp(file.second, stamp) && stamp.size == size->second;
        });
        if (!sameSizes) continue;
        if (++compared > kMaxCompared) break;
        const bool same = std::all_of(there.begin(), there.end(),
                                      [&](const auto& file) { return sameBytes(made.at(file.first), file.second); });
        if (same) return entry.name;
    }
    return std::nullopt;
}

class Import {
public:
    Import(const std::string& archivePath, const std::string& library, const std::string& car, const LineSink& addLine,
           const ImportLimits& limits, const ImportControl& control)
        : archivePath_(archivePath),
          archiveName_(std::string(platform::lastNameOf(archivePath))),
          library_(library),
          car_(car),
          addLine_(addLine),
          limits_(limits),
          source_(control) {}

    ImportResult run() {
        if (const auto err = source_.file.open(archivePath_, platform::File::Mode::ReadOnly)) {
            const bool missing = err == platform::error::kNotFound || err == platform::error::kPathNotFound;
            return failArchive(missing ? "not found" : "unreadable");
        }
        if (platform::fileStamp(archivePath_, stamp_)) return failArchive("unreadable");
        try {
            return importSkins();
        } catch (const ArchiveFailure& failure) {
            return failArchive(failure.reason);
        } catch (const Stopped&) {
            return stoppedResult({});
        } catch (const std::bad_alloc&) {
            // Past the memory limit: what was made is gone with the unwinding.
            return failArchive("too large");
        }
    }

private:
    ImportResult stoppedResult(std::vector<ImportedSkin> made) {
        addLine_("Cancelled " + shownName(archiveName_));
        return {Status::Cancelled, std::move(made), false};
    }

    ImportResult failArchive(const std::string& reason) {
        addLine_("Error " + shownName(archiveName_) + " (" + reason + ")");
        return {};
    }

    ImportResult importSkins() {
        // Before the reader moves through the file.
        const bool listingDecodes = isSolidRar5(source_.file);
        Reader reader;
        switch (openReader(source_, reader)) {
        case Opened::Ok: break;
        case Opened::NotAnArchive:
            if (!beginsLikeAnArchive(source_.file)) {
                addLine_("Not an archive " + shownName(archiveName_));
                return {Status::NotAnArchive, {}, false, {}};
            }
            [[fallthrough]];
        case Opened::Failed: readerFailed(reader.get(), source_, false);
        }
        DecodeBudget listing(limits_);
        entries_ = readEntries(reader.get(), source_, listingDecodes ? &listing : nullptr);
        reader.reset();

        skins_ = findSkins(entries_);
        if (skins_.empty()) {
            addLine_("No skin in " + shownName(archiveName_));
            return {Status::NoSkin, {}, false, {}};
        }
        if (!chooseCar()) return {Status::NeedsCar, {}, false, {}};
        if (carFolder_.empty()) throw ArchiveFailure{"no car folder " + shownName(car_)};
        removeLeftoverTemporaryFolders(carFolder_);
        nameSkins();
        planEntries();

        Workspace workspace(skins_);
        extractAll();
        return placeAll();
    }

    // The car: the archive's own top folder when it names a car folder of the
    // library and every skin lies below it, otherwise the one given.
    bool chooseCar() {
        const auto& first = skins_.front().folder;
        bool underOneTop = first.size() >= 2;
        for (const auto& skin : skins_) {
            underOneTop = underOneTop && skin.folder.size() >= 2 && foldedWide(skin.folder[0]) == foldedWide(first[0]);
        }
        std::string top;
        if (underOneTop && platform::narrowFromWide(first[0], top)) {
            carFolderName_ = carFolderNamed(library_, top);
            if (!carFolderName_.empty()) {
                carFolder_ = join(library_, carFolderName_);
                ownCarFolder_ = true;
                return true;
            }
        }
        if (car_.empty()) return false;
        carFolderName_ = carFolderNamed(library_, car_);
        if (!carFolderName_.empty()) carFolder_ = join(library_, carFolderName_);
        return true;
    }

    void nameSkins() {
        const bool single = skins_.size() == 1 && skins_.front().folder.size() <= 1 && !ownCarFolder_;
        for (auto& skin : skins_) {
            if (single) {
                skin.name = withoutExtension(archiveName_);
                if (hasControl(skin.name) || !platform::isPlainName(skin.name)) {
                    addLine_("Error " + shownName(archiveName_) + " (unsafe name)");
                    skin.name.clear();
                    whole_ = false;
                }
                continue;
            }
            const std::wstring& folderName = skin.folder.back();
            if (hasControl(folderName)) {
                refuseSkin(skin, "unsafe name");
            } else if (!platform::narrowFromWide(folderName, skin.name)) {
                refuseSkin(skin, "name not representable");
            } else if (!platform::isPlainName(skin.name)) {
                refuseSkin(skin, "unsafe name");
            }
        }
    }

    void refuseSkin(Skin& skin, const std::string& reason) {
        std::wstring shown;
        for (const auto& part : skin.folder) shown += part + L"/";
        addLine_("Error " + shownWide(shown) + " (" + reason + ")");
        skin.name.clear();
        whole_ = false;
    }

    // Which skin and file each entry becomes, or why it isn't written.
    void planEntries() {
        std::map<std::wstring, std::size_t> skinByKey;
        for (std::size_t s = 0; s < skins_.size(); ++s) skinByKey[keyOf(skins_[s].folder, skins_[s].folder.size())] = s;
        std::set<std::pair<std::size_t, std::string>> names;
        std::uint64_t declaredTotal = 0;
        plan_.assign(entries_.size(), Planned{});
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const Entry& entry = entries_[i];
            Planned& planned = plan_[i];
            if (!entry.wideName || entry.split.unsafe) {
                // Shown only when it would have been a file of a skin, or
                // when that can't be told.
                if (looksWanted(entry.shown) || entry.nameless) {
                    planned.place = Place::Top;
                    planned.refusal = entry.wideName ? "unsafe name" : "name not representable";
                }
                continue;
            }
            if (entry.kind == Kind::Folder) continue;
            const Place place = wantedPlace(entry.split.parts);
            if (place == Place::None) continue;
            const auto skin = skinByKey.find(skinKeyOf(entry.split.parts, place));
            if (skin == skinByKey.end() || skins_[skin->second].name.empty()) continue;
            planned.skin = skin->second;
            planned.place = place;
            if (hasControl(entry.split.parts.back())) {
                planned.refusal = "unsafe name";
            } else if (!platform::narrowFromWide(entry.split.parts.back(), planned.name)) {
                planned.refusal = "name not representable";
            } else if (!platform::isPlainName(planned.name)) {
                planned.refusal = "unsafe name";
            } else if (entry.kind != Kind::File) {
                planned.refusal = "not a regular file";
            } else if (entry.encrypted) {
                planned.refusal = "encrypted";
            } else if (entry.declaredSize >= 0 &&
                       static_cast<std::uint64_t>(entry.declaredSize) > limits_.maxEntryBytes) {
                planned.refusal = "too large";
            } else if (!names.emplace(skin->second * 2 + (place == Place::Textures), platform::foldedName(planned.name))
                            .second) {
                planned.refusal = "duplicate name";
            } else if (entry.declaredSize > 0) {
                declaredTotal += static_cast<std::uint64_t>(entry.declaredSize);
            }
        }
        // A bomb that declares its size is refused before anything is written.
        if (declaredTotal > limits_.maxArchiveBytes) throw ArchiveFailure{"too large"};
    }

    void extractAll() {
        // Nothing after the last entry that gives a line or a file is read: the
        // first pass read every header already, and a solid 7z would decode
        // what follows. That the file didn't change in between, its stamp says.
        std::size_t last = 0;
        for (std::size_t i = 0; i < plan_.size(); ++i) {
            if (plan_[i].place != Place::None) last = i;
        }
        Reader reader;
        if (source_.stopRequested()) throw Stopped{};
        if (source_.file.size(source_.fileSize)) source_.fileSize = 0;
        source_.reporting = true;
        if (openReader(source_, reader) != Opened::Ok) readerFailed(reader.get(), source_);
        archive* a = reader.get();
        DecodeBudget budget(limits_);
        Extractor extractor(a, source_, limits_, budget);
        for (std::size_t i = 0; i <= last; ++i) {
            archive_entry* e = nullptr;
            const int r = nextHeader(a, &e);
            if (r == ARCHIVE_EOF) throw ArchiveFailure{"damaged"};
            if (r != ARCHIVE_OK && r != ARCHIVE_WARN) readerFailed(a, source_);
            if (i >= entries_.size()) throw ArchiveFailure{"damaged"};
            if (source_.stopRequested()) throw Stopped{};
            // The same entry as in the first pass, or the file changed under us.
            const Entry again = describe(e);
            if (again.wideName != entries_[i].wideName || again.shown != entries_[i].shown)
                throw ArchiveFailure{"damaged"};
            const Planned& planned = plan_[i];
            if (planned.place == Place::None || !planned.refusal.empty()) {
                if (!planned.refusal.empty()) refuseEntry(entries_[i], planned.refusal);
                // A zip skips by seeking; the others decode what they skip.
                const bool skipDecodes = (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) != ARCHIVE_FORMAT_ZIP;
                if (skipDecodes && entries_[i].kind == Kind::File && !entries_[i].encrypted)
                    budget.readThrough(a, source_, true);
                continue;
            }
            Skin& skin = skins_[planned.skin];
            try {
                extractor.extract(entries_[i], destination(skin, planned), skin);
            } catch (const EntryFailure& failure) {
                refuseEntry(entries_[i], failure.reason);
                if (failure.wholeArchive) throw WholeArchiveStopped{};
                if (failure.created) {
                    (void)platform::removeFile(skin.written.back());
                    skin.written.pop_back();
                }
            }
        }
        platform::FileStamp now;
        if (platform::fileStamp(archivePath_, now) || now != stamp_) throw ArchiveFailure{"damaged"};
    }

    void refuseEntry(const Entry& entry, const std::string& reason) {
        addLine_("Error " + entry.shown + " (" + reason + ")");
        whole_ = false;
    }

    std::string destination(Skin& skin, const Planned& planned) {
        if (skin.temporary.empty()) {
            if (const auto err = platform::makeTemporaryFolder(carFolder_, skin.temporary)) {
                skin.temporary.clear();
                throw ArchiveFailure{writeReason(err)};
            }
        }
        if (planned.place == Place::Top) return join(skin.temporary, planned.name);
        const std::string textures = join(skin.temporary, "textures");
        if (!skin.texturesMade) {
            if (const auto err = platform::makeFolder(textures)) throw ArchiveFailure{writeReason(err)};
            skin.texturesMade = true;
        }
        return join(textures, planned.name);
    }

    ImportResult placeAll() {
        ImportResult result;
        std::unordered_set<std::string> taken;
        for (const auto& entry : platform::walk(carFolder_, "*", platform::Mask::AnyFile)) {
            taken.insert(platform::foldedName(entry.name));
        }
        for (auto& skin : skins_) {
            // Those already in place stay; the rest go with the workspace.
            if (source_.stopRequested()) return stoppedResult(std::move(result.made));
            if (skin.written.empty()) {
                Workspace::discard(skin);
                continue;
            }
            if (const auto same = sameSkinIn(carFolder_, skin)) {
                Workspace::discard(skin);
                result.alreadyThere.push_back({carFolderName_, *same});
                addLine_("Already in the library " + shownName(join(carFolderName_, *same)));
                continue;
            }
            std::string placedName;
            if (const auto err = placeSkin(carFolder_, skin, taken, placedName)) {
                addLine_("Error " + shownName(archiveName_) + " (" + writeReason(err) + ")");
                whole_ = false;
                continue;
            }
            skin.placed = true;
            result.made.push_back({carFolderName_, placedName});
            addLine_("Imported " + shownName(join(carFolderName_, placedName)));
        }
        const bool any = !result.made.empty() || !result.alreadyThere.empty();
        result.status = any ? Status::Imported : Status::Failed;
        result.whole = whole_ && any;
        return result;
    }

public:
    // Thrown after the entry's own line: the archive makes nothing.
    struct WholeArchiveStopped {};

private:
    const std::string archivePath_;
    const std::string archiveName_;
    const std::string library_;
    const std::string car_;
    const LineSink& addLine_;
    const ImportLimits& limits_;
    ArchiveSource source_;
    platform::FileStamp stamp_;  // the archive's as the import began
    std::vector<Entry> entries_;
    std::vector<Skin> skins_;
    std::vector<Planned> plan_;
    std::string carFolderName_;
    std::string carFolder_;
    bool ownCarFolder_ = false;
    bool whole_ = true;
};

}  // namespace

std::string shownName(std::string_view name) {
    if (std::all_of(name.begin(), name.end(), [](char c) { return needsNoEscape(static_cast<unsigned char>(c)); }))
        return std::string(name);
    std::wstring wide;
    if (platform::wideFromNarrow(name, wide)) return shownWide(wide);
    // Character by character, each byte of what is none escaped.
    std::vector<ShownPiece> pieces;
    while (!name.empty()) {
        const std::size_t size = std::max<std::size_t>(1, platform::firstCharacterSize(name));
        if (platform::wideFromNarrow(name.substr(0, size), wide)) {
            addShown(pieces, wide);
        } else {
            for (const char byte : name.substr(0, size))
                pieces.push_back(escapeOf(L'x', static_cast<unsigned char>(byte), 2));
        }
        name.remove_prefix(size);
    }
    return shownFrom(pieces);
}

ImportResult importArchive(const std::string& archivePath, const std::string& library, const std::string& car,
                           const LineSink& addLine, const ImportLimits& limits, const ImportControl& control) {
    // libarchive converts names with the C library's multibyte functions.
    const platform::NarrowTextScope narrowText;
    Import import(archivePath, library, car, addLine, limits, control);
    try {
        return import.run();
    } catch (const Import::WholeArchiveStopped&) {
        return {};
    }
}

}  // namespace core
