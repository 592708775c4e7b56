// Two passes over one opened archive file: the first reads the entries'
// headers only (a seekable zip its central directory, a 7z its header at the
// end) and decides the layout, the second reads the archive again from its
// start and streams the chosen entries into new files, checking that each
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
#include <utility>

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
    bool stopped = false;     // the caller asked to stop: the reader was failed on purpose
    bool reporting = false;   // the writing pass: its reads are progress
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
        std::string_view("PK\x03\x04", 4), std::string_view("PK\x05\x06", 4),
        std::string_view("7z\xBC\xAF\x27\x1C", 6), std::string_view("Rar!\x1A\x07", 6)};
    char head[8] = {};
    std::size_t got = 0;
    std::uint64_t position = 0;
    if (file.seek(0, platform::File::SeekFrom::Start, position) || file.read(head, sizeof head, got)) return false;
    const std::string_view start(head, got);
    return std::any_of(kSignatures.begin(), kSignatures.end(),
                       [&](std::string_view signature) { return start.starts_with(signature); });
}

// --- Names ------------------------------------------------------------------

wchar_t foldWide(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

std::wstring foldedWide(std::wstring_view name) {
    std::wstring folded(name);
    for (auto& c : folded) c = foldWide(c);
    return folded;
}

bool endsWithFolded(std::wstring_view name, std::wstring_view lowerSuffix) {
    return name.size() >= lowerSuffix.size() && foldedWide(name.substr(name.size() - lowerSuffix.size())) == lowerSuffix;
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

std::string fileNameOf(const std::string& path) {
    const std::string separators = std::string("/") + platform::kSeparator;
    const auto cut = path.find_last_of(separators);
    return cut == std::string::npos ? path : path.substr(cut + 1);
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
        entry.shown = platform::narrowForDisplay(*entry.wideName);
        entry.split = splitName(*entry.wideName);
    } else {
        const char* narrow = archive_entry_pathname(e);
        entry.shown = narrow ? narrow : "?";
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

// Far more than a skin pack holds, and what keeps the entries' list small: a
// directory of millions of entries or of megabyte names is refused.
constexpr std::size_t kMaxEntries = 100000;
constexpr std::size_t kMaxNameBytes = 16u << 20;

std::vector<Entry> readEntries(archive* a, ArchiveSource& source) {
    std::vector<Entry> entries;
    std::size_t nameBytes = 0;
    for (;;) {
        archive_entry* e = nullptr;
        const int r = archive_read_next_header(a, &e);
        if (r == ARCHIVE_EOF) {
            // A reader that fails on a header (say, its memory for a name declared
            // absurdly long is refused) may answer "end" with the error recorded.
            if (archive_errno(a) != 0) readerFailed(a, source, false);
            return entries;
        }
        // A warning is about one entry's name or attributes: the entry is read.
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) readerFailed(a, source, false);
        if (source.stopRequested()) throw Stopped{};
        entries.push_back(describe(e));
        nameBytes += entries.back().shown.size();
        if (entries.size() > kMaxEntries || nameBytes > kMaxNameBytes) throw ArchiveFailure{"too many entries"};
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
    std::string name;    // the file name, narrow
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
};

std::string writeReason(const std::error_code& err) {
    return platform::isDiskFull(err) ? "disk full" : "not written, " + err.message();
}

class Extractor {
public:
    Extractor(archive* a, ArchiveSource& source, const ImportLimits& limits)
        : a_(a), source_(source), limits_(limits) {}

    // Streams the current entry's data into `path`, a new file.
    void extract(const Entry& entry, const std::string& path, Skin& skin) {
        platform::File out;
        if (const auto err = out.open(path, platform::File::Mode::CreateNew)) throw EntryFailure{writeReason(err), true};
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
            if (total_ + (end - written) > limits_.maxArchiveBytes) throw ArchiveFailure{"too large"};
            total_ += end - written;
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
    std::uint64_t total_ = 0;
};

// Renames the finished skin to its name, or "<name> (2)", "(3)" … where a
// folder of that name (ignoring case) is there; answers the name it took.
std::error_code placeSkin(const std::string& carFolder, Skin& skin, std::string& placedName) {
    std::set<std::string> taken;
    for (const auto& entry : platform::walk(carFolder, "*", platform::Mask::AnyFile)) {
        taken.insert(platform::foldedName(entry.name));
    }
    for (int n = 1; n < 10000; ++n) {
        placedName = n == 1 ? skin.name : skin.name + " (" + std::to_string(n) + ")";
        if (taken.count(platform::foldedName(placedName))) continue;
        const auto err = platform::renameFolderNoReplace(skin.temporary, join(carFolder, placedName));
        if (!err) return {};
        if (!platform::isAlreadyExists(err)) return err;
    }
    return platform::error::kFileExists;
}

class Import {
public:
    Import(const std::string& archivePath, const std::string& library, const std::string& car,
           const ImportLineSink& addLine, const ImportLimits& limits, const ImportControl& control)
        : archivePath_(archivePath), archiveName_(fileNameOf(archivePath)), library_(library), car_(car),
          addLine_(addLine), limits_(limits), source_(control) {}

    ImportResult run() {
        if (const auto err = source_.file.open(archivePath_, platform::File::Mode::ReadOnly)) {
            const bool missing = err == platform::error::kNotFound || err == platform::error::kPathNotFound;
            return failArchive(missing ? "not found" : "unreadable");
        }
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
        addLine_("Cancelled " + archiveName_);
        return {Status::Cancelled, std::move(made), false};
    }

    ImportResult failArchive(const std::string& reason) {
        addLine_("Error " + archiveName_ + " (" + reason + ")");
        return {};
    }

    ImportResult importSkins() {
        Reader reader;
        switch (openReader(source_, reader)) {
        case Opened::Ok: break;
        case Opened::NotAnArchive:
            if (!beginsLikeAnArchive(source_.file)) {
                addLine_("Not an archive " + archiveName_);
                return {Status::NotAnArchive, {}, false};
            }
            [[fallthrough]];
        case Opened::Failed: readerFailed(reader.get(), source_, false);
        }
        entries_ = readEntries(reader.get(), source_);
        reader.reset();

        skins_ = findSkins(entries_);
        if (skins_.empty()) {
            addLine_("No skin in " + archiveName_);
            return {Status::NoSkin, {}, false};
        }
        if (!chooseCar()) return {Status::NeedsCar, {}, false};
        if (carFolder_.empty()) throw ArchiveFailure{"no car folder " + car_};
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
                continue;
            }
            const std::wstring& folderName = skin.folder.back();
            if (!platform::narrowFromWide(folderName, skin.name)) {
                refuseSkin(skin, "name not representable");
            } else if (!platform::isPlainName(skin.name)) {
                refuseSkin(skin, "unsafe name");
            }
        }
    }

    void refuseSkin(Skin& skin, const std::string& reason) {
        std::wstring shown;
        for (const auto& part : skin.folder) shown += part + L"/";
        addLine_("Error " + platform::narrowForDisplay(shown) + " (" + reason + ")");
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
                // Shown only when it would have been a file of a skin.
                if (looksWanted(entry.shown)) {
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
            if (!platform::narrowFromWide(entry.split.parts.back(), planned.name)) {
                planned.refusal = "name not representable";
            } else if (!platform::isPlainName(planned.name)) {
                planned.refusal = "unsafe name";
            } else if (entry.kind != Kind::File) {
                planned.refusal = "not a regular file";
            } else if (entry.encrypted) {
                planned.refusal = "encrypted";
            } else if (entry.declaredSize >= 0 && static_cast<std::uint64_t>(entry.declaredSize) > limits_.maxEntryBytes) {
                planned.refusal = "too large";
            } else if (!names.emplace(skin->second * 2 + (place == Place::Textures), platform::foldedName(planned.name)).second) {
                planned.refusal = "duplicate name";
            } else if (entry.declaredSize > 0) {
                declaredTotal += static_cast<std::uint64_t>(entry.declaredSize);
            }
        }
        // A bomb that declares its size is refused before anything is written.
        if (declaredTotal > limits_.maxArchiveBytes) throw ArchiveFailure{"too large"};
    }

    void extractAll() {
        Reader reader;
        if (source_.stopRequested()) throw Stopped{};
        if (source_.file.size(source_.fileSize)) source_.fileSize = 0;
        source_.reporting = true;
        if (openReader(source_, reader) != Opened::Ok) readerFailed(reader.get(), source_);
        archive* a = reader.get();
        Extractor extractor(a, source_, limits_);
        for (std::size_t i = 0;; ++i) {
            archive_entry* e = nullptr;
            const int r = archive_read_next_header(a, &e);
            if (r == ARCHIVE_EOF) {
                if (i != entries_.size()) throw ArchiveFailure{"damaged"};
                return;
            }
            if (r != ARCHIVE_OK && r != ARCHIVE_WARN) readerFailed(a, source_);
            if (i >= entries_.size()) throw ArchiveFailure{"damaged"};
            if (source_.stopRequested()) throw Stopped{};
            // The same entry as in the first pass, or the file changed under us.
            const Entry again = describe(e);
            if (again.wideName != entries_[i].wideName || again.shown != entries_[i].shown) throw ArchiveFailure{"damaged"};
            const Planned& planned = plan_[i];
            if (planned.place == Place::None) continue;
            if (!planned.refusal.empty()) {
                refuseEntry(entries_[i], planned.refusal);
                continue;
            }
            Skin& skin = skins_[planned.skin];
            try {
                extractor.extract(entries_[i], destination(skin, planned), skin);
            } catch (const EntryFailure& failure) {
                refuseEntry(entries_[i], failure.reason);
                if (failure.wholeArchive) throw WholeArchiveStopped{};
                (void)platform::removeFile(skin.written.back());
                skin.written.pop_back();
            }
        }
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
        for (auto& skin : skins_) {
            // Those already in place stay; the rest go with the workspace.
            if (source_.stopRequested()) return stoppedResult(std::move(result.made));
            if (skin.written.empty()) {
                Workspace::discard(skin);
                continue;
            }
            std::string placedName;
            if (const auto err = placeSkin(carFolder_, skin, placedName)) {
                addLine_("Error " + archiveName_ + " (" + writeReason(err) + ")");
                whole_ = false;
                continue;
            }
            skin.placed = true;
            result.made.push_back({carFolderName_, placedName});
            addLine_("Imported " + join(carFolderName_, placedName));
        }
        result.status = result.made.empty() ? Status::Failed : Status::Imported;
        result.whole = whole_ && !result.made.empty();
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
    const ImportLineSink& addLine_;
    const ImportLimits& limits_;
    ArchiveSource source_;
    std::vector<Entry> entries_;
    std::vector<Skin> skins_;
    std::vector<Planned> plan_;
    std::string carFolderName_;
    std::string carFolder_;
    bool ownCarFolder_ = false;
    bool whole_ = true;
};

}  // namespace

ImportResult importArchive(const std::string& archivePath, const std::string& library, const std::string& car,
                           const ImportLineSink& addLine, const ImportLimits& limits, const ImportControl& control) {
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
