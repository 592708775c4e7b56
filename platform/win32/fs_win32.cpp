// Win32 backend, with the ANSI API: the file system itself matches names
// without regard to case and keeps the hidden, system and read-only attributes.
// Error codes are GetLastError's, a full disk's too (112 or 39); kDiskFull is
// only our own short write.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/fs.h"
#include "platform/internal.h"
#include "platform/win32/unique.h"

namespace platform {

namespace win32 {
void HandleCloser::operator()(void* handle) const noexcept { ::CloseHandle(handle); }
}  // namespace win32

using win32::ownFind;
using win32::ownHandle;
using win32::UniqueHandle;

namespace {

std::atomic<void (*)()> beforeEachChangeHook{nullptr};

void beforeChange() {
    if (const auto hook = beforeEachChangeHook.load(std::memory_order_relaxed)) hook();
}

// The DOS volume-label bit; Win32 has no name for it any more.
constexpr DWORD kVolumeLabel = 0x8;
constexpr DWORD kHiddenFromDirectories = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | kVolumeLabel;
// What a copy takes over from its source, as CopyFileA does.
constexpr DWORD kCopiedAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
constexpr DWORD kChunk = 1u << 20;

std::error_code errorCode(DWORD err) {
    if (err == ERROR_SUCCESS) return {};
    return {static_cast<int>(err), ioCategory()};
}

std::error_code lastError() { return errorCode(::GetLastError()); }

// Everything up to and including the last separator: where a sibling of
// `path` goes ("C:" for "C:name", nothing for a bare name). Steps over double
// byte characters, whose second byte may be a backslash in East Asian code pages.
std::string folderPrefixOf(const std::string& path) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (::IsDBCSLeadByte(static_cast<BYTE>(c))) {
            ++i;
        } else if (c == '\\' || c == '/' || c == ':') {
            end = i + 1;
        }
    }
    return path.substr(0, end);
}

// A file on a disk, not a device that a name such as "NUL", "CON" or "COM1"
// opens wherever it stands (also as "NUL.dds", in any folder): such a handle
// never ends, waits for input, or reads as nothing.
bool isDiskFile(HANDLE h) { return ::GetFileType(h) == FILE_TYPE_DISK; }

std::error_code writeAll(HANDLE h, const char* data, std::size_t size, std::size_t& written) {
    written = 0;
    while (written < size) {
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size - written, kChunk));
        DWORD done = 0;
        if (!::WriteFile(h, data + written, ask, &done, nullptr)) return lastError();
        if (done == 0) return error::kDiskFull;
        written += done;
    }
    return {};
}

// A temporary file next to `path`, hidden so that no walk lists it, opened for
// writing only by us. Its name is "~glarv<process>-<n>.tmp" where that fits
// the path limit of the ANSI functions (MAX_PATH); otherwise a random name no
// longer than `path`'s own, which fits wherever `path` itself does.
std::error_code makeTemporaryBeside(const std::string& path, std::string& tempPath, UniqueHandle& handle) {
    const std::string prefix = folderPrefixOf(path);
    const std::string_view name = std::string_view(path).substr(prefix.size());
    bool shortName = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto n = internal::nextTemporaryCounter();
        char unique[40];
        std::snprintf(unique, sizeof unique, "~glarv%lx-%x.tmp", static_cast<unsigned long>(::GetCurrentProcessId()),
                      static_cast<unsigned>(n));
        shortName = shortName || prefix.size() + std::strlen(unique) > MAX_PATH - 1;
        if (shortName) {
            // "~" and random letters, or one letter beside a one-letter name.
            const std::size_t length = std::min<std::size_t>(std::max<std::size_t>(name.size(), 1), 12);
            const std::string letters =
                (length > 1 ? "~" : "") +
                internal::temporaryLetters(n, ::GetCurrentProcessId(), length > 1 ? length - 1 : 1);
            if (::lstrcmpiA(letters.c_str(), std::string(name).c_str()) == 0) continue;
            tempPath = prefix + letters;
        } else {
            tempPath = prefix + unique;
        }
        beforeChange();
        handle = ownHandle(::CreateFileA(tempPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_HIDDEN, nullptr));
        if (handle) return {};
        const DWORD err = ::GetLastError();
        // A relative path may be longer in full than as written.
        if (err == ERROR_FILENAME_EXCED_RANGE && !shortName) {
            shortName = true;
            continue;
        }
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return errorCode(err);
    }
    return errorCode(ERROR_FILE_EXISTS);
}

// Refuses destinations that Windows wouldn't replace: read-only files and
// folders. A missing destination is fine; its folder is checked by the
// temporary file's creation.
std::error_code checkReplaceable(const std::string& path, DWORD& oldAttributes) {
    oldAttributes = ::GetFileAttributesA(path.c_str());
    if (oldAttributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = ::GetLastError();
        return err == ERROR_FILE_NOT_FOUND ? std::error_code() : errorCode(err);
    }
    if (oldAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return error::kAccessDenied;
    return {};
}

// Flushes (unless told not to) and closes the temporary file, gives it its
// final attributes and renames it over `path`; removes it on any failure.
std::error_code finishTemporary(UniqueHandle handle, std::error_code err, const std::string& tempPath,
                                const std::string& path, DWORD attributes, Flush flush = Flush::ToDisk) {
    if (!err && flush == Flush::ToDisk && !::FlushFileBuffers(handle.get())) err = lastError();
    // Closed by hand: the rename needs it closed, and a failed close is a failed write.
    if (!::CloseHandle(handle.release()) && !err) err = lastError();
    // The hidden attribute goes before the file turns read-only: Wine keeps
    // attributes where only root may change them on a read-only file.
    const DWORD writable = attributes & ~FILE_ATTRIBUTE_READONLY;
    if (!err) beforeChange();
    if (!err && !::SetFileAttributesA(tempPath.c_str(), writable ? writable : FILE_ATTRIBUTE_NORMAL)) err = lastError();
    if (!err && writable != attributes) beforeChange();
    if (!err && writable != attributes && !::SetFileAttributesA(tempPath.c_str(), attributes)) err = lastError();
    if (!err) beforeChange();
    if (!err && !::MoveFileExA(tempPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        err = lastError();
    if (err) {
        beforeChange();
        ::SetFileAttributesA(tempPath.c_str(), FILE_ATTRIBUTE_NORMAL);
        beforeChange();
        ::DeleteFileA(tempPath.c_str());
    }
    return err;
}

}  // namespace

void setBeforeEachChange(void (*hook)()) { beforeEachChangeHook.store(hook, std::memory_order_relaxed); }

std::error_code walk(const std::string& folder, std::string_view pattern, Mask mask, std::vector<DirEntry>& entries) {
    entries.clear();
    const std::string search = folder.empty() ? std::string(pattern) : join(folder, pattern);
    WIN32_FIND_DATAA data;
    const auto find = ownFind(::FindFirstFileA(search.c_str(), &data));
    if (!find) {
        const DWORD err = ::GetLastError();
        // No name matches in a folder that is there: an empty listing.
        if (err == ERROR_FILE_NOT_FOUND && (folder.empty() || isFolder(folder))) return {};
        return errorCode(err);
    }
    do {
        const std::string_view name = data.cFileName;
        if (internal::isDotOrDotDot(name)) continue;
        if (mask == Mask::Directories && (data.dwFileAttributes & kHiddenFromDirectories)) continue;
        entries.push_back(DirEntry{std::string(name), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (::FindNextFileA(find.get(), &data));
    return {};
}

// The file system already ignores case; there is nothing to look up.
std::string matchLastNameIgnoringCase(const std::string& path) { return path; }

bool isFolder(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool isReadOnlyFile(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_READONLY);
}

bool File::isOpen() const { return handle_ != nullptr; }

std::error_code File::open(const std::string& path, Mode mode) {
    handle_.reset();
    if (mode == Mode::ReadOnly || mode == Mode::CreateNew) {
        // CREATE_NEW fails on anything already there, a reparse point included.
        const bool reading = mode == Mode::ReadOnly;
        if (!reading) beforeChange();
        auto handle = ownHandle(::CreateFileA(path.c_str(), reading ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                                              reading ? FILE_SHARE_READ : 0, nullptr,
                                              reading ? OPEN_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!handle) return lastError();
        if (!isDiskFile(handle.get())) return error::kAccessDenied;
        handle_ = std::move(handle);
        return {};
    }
    if (mode == Mode::CreateOrTruncate) beforeChange();
    auto handle = ownHandle(
        ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      mode == Mode::CreateOrTruncate ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return lastError();
    if (!isDiskFile(handle.get())) return error::kAccessDenied;
    handle_ = std::move(handle);
    return {};
}

std::error_code File::read(void* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (!handle_) return error::kInvalidHandle;
    char* out = static_cast<char*>(buffer);
    while (got < size) {
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size - got, kChunk));
        DWORD done = 0;
        if (!::ReadFile(handle_.get(), out + got, ask, &done, nullptr)) return lastError();
        if (done == 0) break;
        got += done;
    }
    return {};
}

std::error_code File::write(const void* buffer, std::size_t size, std::size_t& written) {
    written = 0;
    if (!handle_) return error::kInvalidHandle;
    return writeAll(handle_.get(), static_cast<const char*>(buffer), size, written);
}

std::error_code File::seek(std::int64_t offset, SeekFrom from, std::uint64_t& position) {
    if (!handle_) return error::kInvalidHandle;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER at;
    const DWORD method = from == SeekFrom::Start ? FILE_BEGIN : from == SeekFrom::Current ? FILE_CURRENT : FILE_END;
    if (!::SetFilePointerEx(handle_.get(), distance, &at, method)) return lastError();
    position = static_cast<std::uint64_t>(at.QuadPart);
    return {};
}

std::error_code File::size(std::uint64_t& bytes) {
    if (!handle_) return error::kInvalidHandle;
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(handle_.get(), &size)) return lastError();
    bytes = static_cast<std::uint64_t>(size.QuadPart);
    return {};
}

std::error_code File::close() {
    if (!handle_) return {};
    // Closed by hand for CloseHandle's own answer.
    return ::CloseHandle(handle_.release()) ? std::error_code() : lastError();
}

std::error_code writeFileAtomically(const std::string& path, const void* data, std::size_t size, Flush flush) {
    DWORD oldAttributes = INVALID_FILE_ATTRIBUTES;
    if (const auto err = checkReplaceable(path, oldAttributes)) return err;
    std::string tempPath;
    UniqueHandle temp;
    if (const auto err = makeTemporaryBeside(path, tempPath, temp)) return err;
    std::size_t written = 0;
    const auto err = writeAll(temp.get(), static_cast<const char*>(data), size, written);
    // A replaced file keeps its attributes (a hidden settings file stays hidden).
    const DWORD attributes =
        oldAttributes == INVALID_FILE_ATTRIBUTES ? FILE_ATTRIBUTE_ARCHIVE : (oldAttributes & kCopiedAttributes);
    return finishTemporary(std::move(temp), err, tempPath, path, attributes, flush);
}

std::error_code replaceFile(const std::string& source, const std::string& destination, CopyStamps* stamps) {
    const auto from = ownHandle(::CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!from) return lastError();
    if (!isDiskFile(from.get())) return error::kAccessDenied;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(from.get(), &info)) return lastError();
    DWORD oldAttributes = INVALID_FILE_ATTRIBUTES;
    if (const auto err = checkReplaceable(destination, oldAttributes)) return err;

    std::string tempPath;
    UniqueHandle to;
    if (const auto err = makeTemporaryBeside(destination, tempPath, to)) return err;
    std::error_code err;
    auto buffer = std::make_unique<char[]>(kChunk);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(from.get(), buffer.get(), kChunk, &got, nullptr)) {
            err = lastError();
            break;
        }
        if (got == 0) break;
        std::size_t written = 0;
        if ((err = writeAll(to.get(), buffer.get(), got, written))) break;
    }
    // As CopyFileA: the copy keeps the source's time of last write and attributes.
    if (!err && !::SetFileTime(to.get(), nullptr, nullptr, &info.ftLastWriteTime)) err = lastError();
    LARGE_INTEGER written{};
    if (!err && stamps && !::GetFileSizeEx(to.get(), &written)) err = lastError();
    const DWORD attributes = info.dwFileAttributes & kCopiedAttributes;
    err = finishTemporary(std::move(to), err, tempPath, destination, attributes);
    if (!err && stamps) {
        const auto ticks =
            static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                      info.ftLastWriteTime.dwLowDateTime);
        stamps->source = {(static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow, ticks, true};
        stamps->written = {static_cast<std::uint64_t>(written.QuadPart), ticks, true};
    }
    return err;
}

std::error_code finalPath(const std::string& path, std::string& resolved) {
    // Opening a folder needs backup semantics; no access right is asked for.
    const UniqueHandle h =
        ownHandle(::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h) return lastError();
    std::string buffer(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleA(h.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return lastError();
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(length);
    }
    // "\\?\C:\..." and "\\?\UNC\server\..." are the same folders as "C:\..." and "\\server\...".
    if (buffer.rfind("\\\\?\\UNC\\", 0) == 0) buffer.erase(1, 6);
    else if (buffer.rfind("\\\\?\\", 0) == 0) buffer.erase(0, 4);
    resolved = std::move(buffer);
    return {};
}

std::error_code fileStamp(const std::string& path, FileStamp& stamp) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return lastError();
    stamp.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.modified = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                               data.ftLastWriteTime.dwLowDateTime);
    stamp.isRegularFile = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    return {};
}

// A hard link to `existing` under a temporary name beside `kept`, moved over `kept`.
// replaceFile flushes every copy and renames it with MOVEFILE_WRITE_THROUGH.
std::error_code internal::copyOverToDisk(const std::string& existing, const std::string& kept) {
    return replaceFile(existing, kept);
}

std::error_code internal::linkOver(const std::string& existing, const std::string& kept) {
    const std::string prefix = folderPrefixOf(kept);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto n = internal::nextTemporaryCounter();
        char unique[40];
        std::snprintf(unique, sizeof unique, "~glarv%lx-%x.lnk.tmp",
                      static_cast<unsigned long>(::GetCurrentProcessId()), static_cast<unsigned>(n));
        const std::string temp = prefix + unique;
        beforeChange();
        if (!::CreateHardLinkA(temp.c_str(), existing.c_str(), nullptr)) {
            const DWORD err = ::GetLastError();
            if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) continue;
            return errorCode(err);
        }
        beforeChange();
        if (::MoveFileExA(temp.c_str(), kept.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
        const std::error_code err = lastError();
        beforeChange();
        ::DeleteFileA(temp.c_str());
        return err;
    }
    return errorCode(ERROR_ALREADY_EXISTS);
}

bool isPlainName(std::string_view name) {
    if (name.empty() || internal::isDotOrDotDot(name)) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // A double-byte character's second byte may look like anything.
        if (::IsDBCSLeadByte(c) && i + 1 < name.size()) {
            ++i;
            continue;
        }
        if (c < 32 || std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    }
    if (name.back() == '.' || name.back() == ' ') return false;
    // Device names act wherever they stand, with any extension and spaces before it.
    std::string base(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    base = foldedName(base);
    static constexpr std::string_view kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"};
    for (const auto device : kDevices) {
        if (base == device) return false;
    }
    if (base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) && base[3] >= '0' && base[3] <= '9')
        return false;
    // COM and LPT with a superscript digit (code page 1252's ¹ ² ³).
    if (base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) &&
        (static_cast<unsigned char>(base[3]) == 0xB9 || static_cast<unsigned char>(base[3]) == 0xB2 ||
         static_cast<unsigned char>(base[3]) == 0xB3))
        return false;
    return true;
}

std::error_code makeFolder(const std::string& path) {
    beforeChange();
    return ::CreateDirectoryA(path.c_str(), nullptr) ? std::error_code() : lastError();
}

std::error_code makeTemporaryFolder(const std::string& parent, std::string& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto n = internal::nextTemporaryCounter();
        path = join(parent, internal::temporaryFolderName(::GetCurrentProcessId(), n));
        beforeChange();
        if (::CreateDirectoryA(path.c_str(), nullptr)) {
            beforeChange();
            // Hidden, as a dot hides it on POSIX. A folder left visible is
            // still passed over by its name, so a failure here is no failure.
            (void)::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
            return {};
        }
        const DWORD err = ::GetLastError();
        if (err != ERROR_ALREADY_EXISTS && err != ERROR_FILE_EXISTS) return errorCode(err);
    }
    return errorCode(ERROR_ALREADY_EXISTS);
}

std::error_code listFolder(const std::string& folder, std::vector<FolderItem>& items) {
    items.clear();
    // Nor is `folder` itself followed when it is a link or a junction.
    const DWORD attributes = ::GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastError();
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return error::kPathNotFound;
    WIN32_FIND_DATAA data;
    const auto find = ownFind(::FindFirstFileA(join(folder, "*").c_str(), &data));
    if (!find) return lastError();
    do {
        const std::string_view name = data.cFileName;
        if (internal::isDotOrDotDot(name)) continue;
        // A symbolic link or a junction is a reparse point, file or folder.
        auto kind = FolderItem::Kind::Other;
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            kind =
                (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FolderItem::Kind::Folder : FolderItem::Kind::File;
        }
        items.push_back({std::string(name), kind});
    } while (::FindNextFileA(find.get(), &data));
    return {};
}

std::error_code renameFolderNoReplace(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails on anything at `to`.
    beforeChange();
    return ::MoveFileExA(from.c_str(), to.c_str(), 0) ? std::error_code() : lastError();
}

std::error_code placeFolder(const std::string& from, const std::string& to) {
    const DWORD attributes = ::GetFileAttributesA(from.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastError();
    const DWORD settable = attributes & ~FILE_ATTRIBUTE_DIRECTORY;
    const DWORD plain = settable & ~FILE_ATTRIBUTE_HIDDEN;
    const bool hidden = settable != plain;
    if (hidden) beforeChange();
    if (hidden && !::SetFileAttributesA(from.c_str(), plain ? plain : FILE_ATTRIBUTE_NORMAL)) return lastError();
    if (const auto err = renameFolderNoReplace(from, to)) {
        // Still a temporary folder: out of sight again.
        if (hidden) {
            beforeChange();
            (void)::SetFileAttributesA(from.c_str(), settable);
        }
        return err;
    }
    return {};
}

std::error_code removeFile(const std::string& path) {
    beforeChange();
    return ::DeleteFileA(path.c_str()) ? std::error_code() : lastError();
}

std::error_code removeEmptyFolder(const std::string& path) {
    beforeChange();
    return ::RemoveDirectoryA(path.c_str()) ? std::error_code() : lastError();
}

// --- Locks on temporary folders ------------------------------------------------

namespace {

// An exclusive byte-range lock on the lock file's first byte, without waiting:
// besides the share mode, for file servers that keep only one of the two.
std::error_code lockFirstByte(HANDLE handle) {
    OVERLAPPED at{};
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return {};
    return lastError();
}

}  // namespace

std::error_code TemporaryFolderLocks::lock(const std::string& folder) {
    const std::string path = join(folder, kTemporaryFolderLockName);
    // Others may read it, never write or delete it, while we hold it open.
    // (Asking no delete access ourselves, so that a reader needs no delete
    // sharing either.)
    beforeChange();
    auto handle = ownHandle(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (!handle) return lastError();
    if (const auto err = lockFirstByte(handle.get())) {
        handle.reset();
        ::DeleteFileA(path.c_str());
        return err;
    }
    held_.push_back({std::move(handle), {folder}});
    return {};
}

std::error_code TemporaryFolderLocks::take(const std::string& folder) {
    const std::string path = join(folder, kTemporaryFolderLockName);
    // Shared with no one: a sharing violation while its import holds it.
    auto handle = ownHandle(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) {
        const DWORD err = ::GetLastError();
        return err == ERROR_FILE_NOT_FOUND ? std::error_code() : errorCode(err);
    }
    if (::GetFileType(handle.get()) != FILE_TYPE_DISK) return error::kAccessDenied;
    if (const auto err = lockFirstByte(handle.get())) return err;
    held_.push_back({std::move(handle), {folder}});
    return {};
}

std::error_code TemporaryFolderLocks::unlock(const std::string& folder) {
    for (auto held = held_.begin(); held != held_.end(); ++held) {
        if (held->folders.front() != folder) continue;
        // A finder's handle deletes it itself: no one else may while it is
        // open. The holder's has no delete access: closed, then deleted.
        FILE_DISPOSITION_INFO gone{TRUE};
        beforeChange();
        const bool marked =
            ::SetFileInformationByHandle(held->handle.get(), FileDispositionInfo, &gone, sizeof gone) != 0;
        held->handle.reset();
        std::error_code err;
        if (!marked && !::DeleteFileA(join(folder, kTemporaryFolderLockName).c_str())) err = lastError();
        held_.erase(held);
        return err;
    }
    return {};
}

std::int64_t stampTimeNow() {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

}  // namespace platform
