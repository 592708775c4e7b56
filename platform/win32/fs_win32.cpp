// Win32 backend, with the ANSI API: the file system itself matches names
// without regard to case and keeps the hidden, system and read-only attributes.
// Error codes are GetLastError's, apart from a full disk, which is kDiskFull.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/fs.h"
#include "platform/win32/unique.h"

namespace platform {

using win32::UniqueFind;
using win32::UniqueHandle;

namespace {

// The DOS volume-label bit; Win32 has no name for it any more.
constexpr DWORD kVolumeLabel = 0x8;
constexpr DWORD kHiddenFromDirectories = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | kVolumeLabel;
// What a copy takes over from its source, as CopyFileA does.
constexpr DWORD kCopiedAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
constexpr DWORD kChunk = 1u << 20;

int errorCode(DWORD err) {
    switch (err) {
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return error::kDiskFull;
    default: return static_cast<int>(err);
    }
}

int lastError() { return errorCode(::GetLastError()); }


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

int writeAll(HANDLE h, const char* data, std::size_t size, std::size_t& written) {
    written = 0;
    while (written < size) {
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size - written, kChunk));
        DWORD done = 0;
        if (!::WriteFile(h, data + written, ask, &done, nullptr)) return lastError();
        if (done == 0) return error::kDiskFull;
        written += done;
    }
    return 0;
}

// A temporary file next to `path`, hidden so that no walk lists it, opened for
// writing only by us. Its name is "~glarv<process>-<n>.tmp" where that fits
// the path limit of the ANSI functions (MAX_PATH); otherwise a random name no
// longer than `path`'s own, which fits wherever `path` itself does.
int makeTemporaryBeside(const std::string& path, std::string& tempPath, UniqueHandle& handle) {
    static std::atomic<unsigned> counter{0};
    const std::string prefix = folderPrefixOf(path);
    const std::string_view name = std::string_view(path).substr(prefix.size());
    bool shortName = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned n = counter.fetch_add(1) + static_cast<unsigned>(::GetTickCount());
        char unique[40];
        std::snprintf(unique, sizeof unique, "~glarv%lx-%x.tmp", static_cast<unsigned long>(::GetCurrentProcessId()), n);
        shortName = shortName || prefix.size() + std::strlen(unique) > MAX_PATH - 1;
        if (shortName) {
            // "~" and random letters, or one letter beside a one-letter name.
            const std::size_t length = std::min<std::size_t>(std::max<std::size_t>(name.size(), 1), 12);
            std::uint64_t bits = (std::uint64_t{n} * 0x9E3779B97F4A7C15u ^ ::GetCurrentProcessId()) * 0xD6E8FEB86659FD93u;
            std::string letters = length > 1 ? "~" : "";
            while (letters.size() < length) {
                letters.push_back("0123456789abcdefghijklmnopqrstuvwxyz"[bits % 36]);
                bits /= 36;
            }
            if (::lstrcmpiA(letters.c_str(), std::string(name).c_str()) == 0) continue;
            tempPath = prefix + letters;
        } else {
            tempPath = prefix + unique;
        }
        HANDLE h = ::CreateFileA(tempPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            handle.reset(h);
            return 0;
        }
        const DWORD err = ::GetLastError();
        // A relative path may be longer in full than as written.
        if (err == ERROR_FILENAME_EXCED_RANGE && !shortName) {
            shortName = true;
            continue;
        }
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return errorCode(err);
    }
    return static_cast<int>(ERROR_FILE_EXISTS);
}

// Refuses destinations that Windows wouldn't replace: read-only files and
// folders. A missing destination is fine; its folder is checked by the
// temporary file's creation.
int checkReplaceable(const std::string& path, DWORD& oldAttributes) {
    oldAttributes = ::GetFileAttributesA(path.c_str());
    if (oldAttributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = ::GetLastError();
        return err == ERROR_FILE_NOT_FOUND ? 0 : errorCode(err);
    }
    if (oldAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return error::kAccessDenied;
    return 0;
}

// Flushes and closes the temporary file, gives it its final attributes and
// renames it over `path`; removes it on any failure.
int finishTemporary(UniqueHandle handle, int err, const std::string& tempPath, const std::string& path,
                    DWORD attributes) {
    if (err == 0 && !::FlushFileBuffers(handle.get())) err = lastError();
    if (!::CloseHandle(handle.release()) && err == 0) err = lastError();
    // The hidden attribute goes before the file turns read-only: Wine keeps
    // attributes where only root may change them on a read-only file.
    const DWORD writable = attributes & ~FILE_ATTRIBUTE_READONLY;
    if (err == 0 && !::SetFileAttributesA(tempPath.c_str(), writable ? writable : FILE_ATTRIBUTE_NORMAL))
        err = lastError();
    if (err == 0 && writable != attributes && !::SetFileAttributesA(tempPath.c_str(), attributes)) err = lastError();
    if (err == 0 && !::MoveFileExA(tempPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        err = lastError();
    if (err != 0) {
        ::SetFileAttributesA(tempPath.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileA(tempPath.c_str());
    }
    return err;
}

}  // namespace

std::vector<DirEntry> walk(const std::string& folder, std::string_view pattern, Mask mask) {
    std::vector<DirEntry> entries;
    const std::string search = folder.empty() ? std::string(pattern) : join(folder, pattern);
    WIN32_FIND_DATAA data;
    const UniqueFind find(::FindFirstFileA(search.c_str(), &data));
    if (find.get() == INVALID_HANDLE_VALUE) return entries;
    do {
        const std::string_view name = data.cFileName;
        if (name == "." || name == "..") continue;
        if (mask == Mask::Directories && (data.dwFileAttributes & kHiddenFromDirectories)) continue;
        entries.push_back(DirEntry{std::string(name), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (::FindNextFileA(find.get(), &data));
    return entries;
}

// The file system already ignores case; there is nothing to look up.
std::string matchLastNameIgnoringCase(const std::string& path) { return path; }

bool isFolder(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

File::~File() { close(); }

bool File::isOpen() const { return handle_ != nullptr; }

int File::open(const std::string& path, Mode mode) {
    close();
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             mode == Mode::CreateOrTruncate ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    if (h == INVALID_HANDLE_VALUE) return lastError();
    if (!isDiskFile(h)) {
        ::CloseHandle(h);
        return error::kAccessDenied;
    }
    handle_ = h;
    return 0;
}

int File::read(void* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (!handle_) return error::kInvalidHandle;
    char* out = static_cast<char*>(buffer);
    while (got < size) {
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size - got, kChunk));
        DWORD done = 0;
        if (!::ReadFile(handle_, out + got, ask, &done, nullptr)) return lastError();
        if (done == 0) break;
        got += done;
    }
    return 0;
}

int File::write(const void* buffer, std::size_t size, std::size_t& written) {
    written = 0;
    if (!handle_) return error::kInvalidHandle;
    return writeAll(handle_, static_cast<const char*>(buffer), size, written);
}

int File::close() {
    if (!handle_) return 0;
    const BOOL ok = ::CloseHandle(handle_);
    handle_ = nullptr;
    return ok ? 0 : lastError();
}

int writeFileAtomically(const std::string& path, const void* data, std::size_t size) {
    DWORD oldAttributes = INVALID_FILE_ATTRIBUTES;
    if (const int err = checkReplaceable(path, oldAttributes)) return err;
    std::string tempPath;
    UniqueHandle temp(INVALID_HANDLE_VALUE);
    if (const int err = makeTemporaryBeside(path, tempPath, temp)) return err;
    std::size_t written = 0;
    const int err = writeAll(temp.get(), static_cast<const char*>(data), size, written);
    // A replaced file keeps its attributes (a hidden settings file stays hidden).
    const DWORD attributes =
        oldAttributes == INVALID_FILE_ATTRIBUTES ? FILE_ATTRIBUTE_ARCHIVE : (oldAttributes & kCopiedAttributes);
    return finishTemporary(std::move(temp), err, tempPath, path, attributes);
}

int replaceFile(const std::string& source, const std::string& destination) {
    UniqueHandle from(::CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (from.get() == INVALID_HANDLE_VALUE) return lastError();
    if (!isDiskFile(from.get())) return error::kAccessDenied;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(from.get(), &info)) return lastError();
    DWORD oldAttributes = INVALID_FILE_ATTRIBUTES;
    if (const int err = checkReplaceable(destination, oldAttributes)) return err;

    std::string tempPath;
    UniqueHandle to(INVALID_HANDLE_VALUE);
    if (const int err = makeTemporaryBeside(destination, tempPath, to)) return err;
    int err = 0;
    auto buffer = std::make_unique<char[]>(kChunk);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(from.get(), buffer.get(), kChunk, &got, nullptr)) {
            err = lastError();
            break;
        }
        if (got == 0) break;
        std::size_t written = 0;
        if ((err = writeAll(to.get(), buffer.get(), got, written)) != 0) break;
    }
    // As CopyFileA: the copy keeps the source's time of last write and attributes.
    if (err == 0 && !::SetFileTime(to.get(), nullptr, nullptr, &info.ftLastWriteTime)) err = lastError();
    const DWORD attributes = info.dwFileAttributes & kCopiedAttributes;
    return finishTemporary(std::move(to), err, tempPath, destination, attributes);
}

ReadResult readWholeFile(const std::string& path, std::string& content, std::uint64_t maxSize) {
    content.clear();
    UniqueHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE || !isDiskFile(file.get())) return ReadResult::OpenFailed;
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) return ReadResult::OpenFailed;
    if (static_cast<std::uint64_t>(size.QuadPart) > maxSize) return ReadResult::TooLarge;
    content.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t got = 0;
    while (got < content.size()) {
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(content.size() - got, kChunk));
        DWORD done = 0;
        if (!::ReadFile(file.get(), content.data() + got, ask, &done, nullptr) || done == 0) break;
        got += done;
    }
    if (got < content.size()) {
        content.clear();
        return ReadResult::ReadFailed;
    }
    return ReadResult::Ok;
}

}  // namespace platform
