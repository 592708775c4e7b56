// POSIX backend. Windows semantics the tool relies on are emulated here: a
// name beginning with "." is hidden, names match without regard to case, and a
// file without any write bit is read-only even for root.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#if defined(__linux__)
#include <sys/sendfile.h>
#endif

#include "platform/fs.h"
#include "platform/internal.h"
#include "platform/process.h"
#include "platform/posix/entries.h"
#include "platform/posix/errors.h"
#include "platform/posix/unique.h"

namespace platform {

namespace {

std::atomic<void (*)()> beforeEachChangeHook{nullptr};

void beforeChange() {
    if (const auto hook = beforeEachChangeHook.load(std::memory_order_relaxed)) hook();
}

}  // namespace

void setBeforeEachChange(void (*hook)()) { beforeEachChangeHook.store(hook, std::memory_order_relaxed); }

namespace posix {

int windowsCode(int err) {
    switch (err) {
    case 0: return 0;
    // The codes the I/O error table names.
    case ENOENT: return error::kNotFound;
    case ENOTDIR: return error::kPathNotFound;
    case EMFILE:
    case ENFILE: return error::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return error::kAccessDenied;
    case EBADF: return error::kInvalidHandle;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return error::kDiskFull;
    // Windows errors of the same meaning, shown by their number.
    case ENOMEM: return 8;    // ERROR_NOT_ENOUGH_MEMORY
    case EXDEV: return 17;    // ERROR_NOT_SAME_DEVICE
    case ESPIPE: return 25;   // ERROR_SEEK
    case ETXTBSY: return 32;  // ERROR_SHARING_VIOLATION
    case ENODEV:
    case ENXIO: return 55;  // ERROR_DEV_NOT_EXIST
    case EEXIST: return error::kFileExists;
    case EINVAL: return 87;          // ERROR_INVALID_PARAMETER
    case EPIPE: return 109;          // ERROR_BROKEN_PIPE
    case ENOSYS: return 120;         // ERROR_CALL_NOT_IMPLEMENTED
    case ENOTEMPTY: return 145;      // ERROR_DIR_NOT_EMPTY
    case EBUSY: return 170;          // ERROR_BUSY
    case ENAMETOOLONG: return 206;   // ERROR_FILENAME_EXCED_RANGE
    case EOPNOTSUPP: return 50;      // ERROR_NOT_SUPPORTED
    case EINTR: return 995;          // ERROR_OPERATION_ABORTED
    case EIO: return 1117;           // ERROR_IO_DEVICE
    case ETIMEDOUT: return 1460;     // ERROR_TIMEOUT
    case ELOOP: return 1921;         // ERROR_CANT_RESOLVE_FILENAME
    case ENETUNREACH: return 1231;   // ERROR_NETWORK_UNREACHABLE
    case EHOSTUNREACH: return 1232;  // ERROR_HOST_UNREACHABLE
    case ECONNREFUSED: return 1225;  // ERROR_CONNECTION_REFUSED
    default: return kUnmappedErrno + err;
    }
}

}  // namespace posix

using posix::UniqueDir;
using posix::UniqueFd;

namespace {

std::error_code errorCode(int err) {
    return err == 0 ? std::error_code() : std::error_code(posix::windowsCode(err), ioCategory());
}

std::error_code lastError() { return errorCode(errno); }

// Like Windows' read-only attribute, which binds administrators too.
bool hasNoWriteBit(const struct stat& st) {
    return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The umask can only be read by setting it, so it is read once, at start-up,
// while no other thread can be creating files.
const mode_t processUmask = [] {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}();

// A temporary file beside `path`, hidden so that no walk lists it. Its name
// is short and of a fixed length, never derived from `path`'s own name, so
// that any name a copy could write (up to NAME_MAX, 255 bytes) leaves room for
// it. Where the folder's path leaves no room for the name within PATH_MAX, it
// is made relative to the folder, opened for that, so that a path near
// PATH_MAX doesn't grow either; elsewhere through the path, which spares an
// open and a close per file.
struct Temporary {
    UniqueFd folder;   // open only when the name is relative to it
    std::string name;  // otherwise a path
    UniqueFd file;

    int base() const { return folder.valid() ? folder.get() : AT_FDCWD; }
};

#ifdef O_PATH
constexpr int kFolderOnly = O_PATH;  // needs no read permission on the folder
#else
constexpr int kFolderOnly = O_RDONLY;
#endif

constexpr char kTemporaryPrefix[] = ".glarvtmp-";
constexpr std::size_t kTemporaryLetters = 8;

// The process id goes into every temporary name: asked once, and again in a
// forked child.
std::atomic<pid_t> knownProcessId{0};
void forgetProcessId() { knownProcessId.store(0, std::memory_order_relaxed); }
std::uint64_t processId() {
    pid_t pid = knownProcessId.load(std::memory_order_relaxed);
    if (pid == 0) {
        static const int registered = ::pthread_atfork(nullptr, nullptr, forgetProcessId);
        (void)registered;
        pid = ::getpid();
        knownProcessId.store(pid, std::memory_order_relaxed);
    }
    return static_cast<std::uint64_t>(pid);
}

std::error_code makeTemporaryBeside(const std::string& path, Temporary& temp) {
    const std::string folder = folderOf(path);
    std::string prefix;
    if (folder.size() + 1 + sizeof kTemporaryPrefix + kTemporaryLetters < PATH_MAX) {
        prefix = folder == "/" ? folder : folder + "/";
    } else {
        temp.folder.reset(::open(folder.c_str(), kFolderOnly | O_DIRECTORY | O_CLOEXEC));
        if (!temp.folder.valid()) return lastError();
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp.name = prefix + kTemporaryPrefix +
                    internal::temporaryLetters(internal::nextTemporaryCounter(), processId(), kTemporaryLetters);
        beforeChange();
        temp.file.reset(::openat(temp.base(), temp.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (temp.file.valid()) return {};
        if (errno != EEXIST) return lastError();
    }
    return errorCode(EEXIST);
}

std::error_code writeAll(int fd, const char* data, std::size_t size, std::size_t& written) {
    written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        if (n == 0) return error::kDiskFull;
        written += static_cast<std::size_t>(n);
    }
    return {};
}

std::error_code copyContents(int from, int to, off_t size) {
#if defined(__linux__)
    // Let the kernel copy; fall back to sendfile, then to plain reads and writes.
    off_t left = size;
    bool kernelCopy = true;
    while (left > 0 && kernelCopy) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, static_cast<size_t>(left), 0);
        if (n > 0) {
            left -= n;
        } else if (n == 0) {
            break;  // the source shrank
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) {
            kernelCopy = false;
        } else {
            return lastError();
        }
    }
    while (left > 0 && !kernelCopy) {
        const ssize_t n = ::sendfile(to, from, nullptr, static_cast<size_t>(left));
        if (n > 0) {
            left -= n;
        } else if (n == 0) {
            break;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EINVAL || errno == ENOSYS) {
            break;  // plain copy below takes the rest
        } else {
            return lastError();
        }
    }
    if (left == 0) return {};
#else
    (void)size;
#endif
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        if (n == 0) return {};
        std::size_t written = 0;
        if (const auto err = writeAll(to, buffer, static_cast<std::size_t>(n), written)) return err;
    }
}

// Opens a regular file, following symbolic links as a copy does.
// Anything else is refused: a named pipe would wait in open() for a writer,
// and a device (a link to /dev/zero, say) never ends or means nothing as a
// texture. The stat comes first because opening some devices already acts;
// the open doesn't wait, and the opened file's own fstat decides.
std::error_code openRegularFile(const std::string& path, int accessMode, UniqueFd& fd, struct stat& st) {
    if (::stat(path.c_str(), &st) != 0) return lastError();
    if (!S_ISREG(st.st_mode)) return error::kAccessDenied;
    fd.reset(::open(path.c_str(), accessMode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) return lastError();
    if (::fstat(fd.get(), &st) != 0) return lastError();
    if (!S_ISREG(st.st_mode)) return error::kAccessDenied;
    // Reads and writes of a regular file block as usual from here on.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return lastError();
    return {};
}

// Refuses destinations that Windows wouldn't replace: read-only files and
// folders, and files this user may not write (another owner's, a read-only
// mount), which the rename through a writable folder would otherwise replace.
std::error_code checkReplaceable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? std::error_code() : lastError();
    if (S_ISDIR(st.st_mode) || hasNoWriteBit(st)) return error::kAccessDenied;
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return lastError();
    return {};
}

FileStamp stampOf(const struct stat& st) {
    FileStamp stamp;
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    stamp.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.isRegularFile = S_ISREG(st.st_mode);
    return stamp;
}

// Closes the temporary file and renames it over `path`; removes it on any failure.
std::error_code finishTemporary(Temporary& temp, std::error_code err, const std::string& path) {
    if (temp.file.close() != 0 && !err) err = lastError();
    beforeChange();
    if (!err && ::renameat(temp.base(), temp.name.c_str(), AT_FDCWD, path.c_str()) != 0) err = lastError();
    if (err) {
        beforeChange();
        ::unlinkat(temp.base(), temp.name.c_str(), 0);
    }
    return err;
}

}  // namespace

std::error_code walk(const std::string& folder, std::string_view pattern, Mask mask, std::vector<DirEntry>& entries) {
    entries.clear();
    const std::string where = folder.empty() ? std::string(".") : folder;
    const UniqueDir dir(::opendir(where.c_str()));
    if (!dir) return lastError();
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (internal::isDotOrDotDot(name)) continue;
        if (mask == Mask::Directories && name.front() == '.') continue;
        if (!wildcardMatch(pattern, name)) continue;
        entries.push_back(DirEntry{std::string(name), posix::isFolderEntry(::dirfd(dir.get()), entry)});
    }
    return {};
}

std::string matchLastNameIgnoringCase(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return path;
    const auto slash = path.rfind('/');
    const std::string prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string_view name = std::string_view(path).substr(prefix.size());
    if (name.empty()) return path;
    const UniqueDir dir(::opendir(prefix.empty() ? "." : prefix.c_str()));
    if (!dir) return path;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (internal::equalsIgnoringAsciiCase(entry->d_name, name)) return prefix + entry->d_name;
    }
    return path;
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isReadOnlyFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && hasNoWriteBit(st);
}

bool File::isOpen() const { return fd_.valid(); }

std::error_code File::open(const std::string& path, Mode mode) {
    fd_.reset();
    struct stat st {};
    if (mode == Mode::ReadOnly) {
        UniqueFd fd;
        if (const auto err = openRegularFile(path, O_RDONLY, fd, st)) return err;
        fd_ = std::move(fd);
        return {};
    }
    if (mode == Mode::CreateNew) {
        // O_EXCL with O_CREAT never follows a link: whatever is there, it fails.
        beforeChange();
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
        if (!fd.valid()) return lastError();
        fd_ = std::move(fd);
        return {};
    }
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode) || hasNoWriteBit(st)) return error::kAccessDenied;
    } else if (mode == Mode::CreateOrTruncate && errno == ENOENT) {
        beforeChange();
        const UniqueFd created(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_CREAT | O_EXCL, 0666));
        // A file that came in between is opened below like any other.
        if (!created.valid() && errno != EEXIST) return lastError();
    }
    UniqueFd fd;
    if (const auto err = openRegularFile(path, O_RDWR, fd, st)) return err;
    if (mode == Mode::CreateOrTruncate) beforeChange();
    if (mode == Mode::CreateOrTruncate && ::ftruncate(fd.get(), 0) != 0) return lastError();
    fd_ = std::move(fd);
    return {};
}

std::error_code File::read(void* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (!fd_.valid()) return error::kInvalidHandle;
    char* out = static_cast<char*>(buffer);
    while (got < size) {
        const ssize_t n = ::read(fd_.get(), out + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return {};
}

std::error_code File::write(const void* buffer, std::size_t size, std::size_t& written) {
    written = 0;
    if (!fd_.valid()) return error::kInvalidHandle;
    return writeAll(fd_.get(), static_cast<const char*>(buffer), size, written);
}

std::error_code File::seek(std::int64_t offset, SeekFrom from, std::uint64_t& position) {
    if (!fd_.valid()) return error::kInvalidHandle;
    const int whence = from == SeekFrom::Start ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
    const off_t at = ::lseek(fd_.get(), static_cast<off_t>(offset), whence);
    if (at < 0) return lastError();
    position = static_cast<std::uint64_t>(at);
    return {};
}

std::error_code File::size(std::uint64_t& bytes) {
    if (!fd_.valid()) return error::kInvalidHandle;
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) return lastError();
    bytes = static_cast<std::uint64_t>(st.st_size);
    return {};
}

std::error_code File::close() { return fd_.close() == 0 ? std::error_code() : lastError(); }

std::error_code writeFileAtomically(const std::string& path, const void* data, std::size_t size, Flush flush) {
    if (const auto err = checkReplaceable(path)) return err;
    Temporary temp;
    if (const auto err = makeTemporaryBeside(path, temp)) return err;
    struct stat old {};
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~processUmask);
    std::error_code err = ::fchmod(temp.file.get(), mode) == 0 ? std::error_code() : lastError();
    std::size_t written = 0;
    if (!err) err = writeAll(temp.file.get(), static_cast<const char*>(data), size, written);
    if (!err && flush == Flush::ToDisk && ::fsync(temp.file.get()) != 0) err = lastError();
    return finishTemporary(temp, err, path);
}

namespace {

std::error_code copyOver(const std::string& source, const std::string& destination, CopyStamps* stamps, Flush flush) {
    UniqueFd from;
    struct stat st {};
    if (const auto err = openRegularFile(source, O_RDONLY, from, st)) return err;
    if (const auto err = checkReplaceable(destination)) return err;
    Temporary to;
    if (const auto err = makeTemporaryBeside(destination, to)) return err;
    std::error_code err =
        ::fchmod(to.file.get(), st.st_mode & 0777 & ~processUmask) == 0 ? std::error_code() : lastError();
    if (!err) err = copyContents(from.get(), to.file.get(), st.st_size);
    struct stat written {};
    if (!err && stamps && ::fstat(to.file.get(), &written) != 0) err = lastError();
    if (!err && flush == Flush::ToDisk && ::fsync(to.file.get()) != 0) err = lastError();
    err = finishTemporary(to, err, destination);
    if (!err && stamps) {
        stamps->source = stampOf(st);
        stamps->written = stampOf(written);
    }
    return err;
}

}  // namespace

std::error_code replaceFile(const std::string& source, const std::string& destination, CopyStamps* stamps) {
    return copyOver(source, destination, stamps, Flush::Later);
}

// The copy's bytes reach the disk before its name goes into place, and the
// folder's entry after: a crash then leaves the old file, or the whole new one.
std::error_code internal::copyOverToDisk(const std::string& existing, const std::string& kept) {
    if (const auto err = copyOver(existing, kept, nullptr, Flush::ToDisk)) return err;
    const UniqueFd folder(::open(folderOf(kept).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return lastError();
    return ::fsync(folder.get()) == 0 ? std::error_code() : lastError();
}

std::error_code finalPath(const std::string& path, std::string& resolved) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return lastError();
    resolved = real;
    std::free(real);
    return {};
}

std::error_code fileStamp(const std::string& path, FileStamp& stamp) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return lastError();
    stamp = stampOf(st);
    return {};
}

// A hard link to the regular file `existing` under a temporary name beside
// `kept`, renamed over `kept`. A link never follows into a symbolic link's
// place: what it points to is linked, as a copy would read it.
std::error_code internal::linkOver(const std::string& existing, const std::string& kept) {
    struct stat st {};
    if (::stat(existing.c_str(), &st) != 0) return lastError();
    if (!S_ISREG(st.st_mode)) return error::kAccessDenied;
    const std::string folder = folderOf(kept);
    const std::string prefix = folder == "/" ? folder : folder + "/";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp =
            prefix + kTemporaryPrefix +
            internal::temporaryLetters(internal::nextTemporaryCounter(), processId(), kTemporaryLetters);
        beforeChange();
        if (::linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            return lastError();
        }
        beforeChange();
        if (::rename(temp.c_str(), kept.c_str()) == 0) return {};
        const std::error_code err = lastError();
        beforeChange();
        ::unlink(temp.c_str());
        return err;
    }
    return errorCode(EEXIST);
}

bool isPlainName(std::string_view name) {
    return !name.empty() && !internal::isDotOrDotDot(name) && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::error_code makeFolder(const std::string& path) {
    beforeChange();
    return ::mkdir(path.c_str(), 0777) == 0 ? std::error_code() : lastError();
}

std::error_code makeTemporaryFolder(const std::string& parent, std::string& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = join(parent, internal::temporaryFolderName(processId(), internal::nextTemporaryCounter()));
        beforeChange();
        if (::mkdir(path.c_str(), 0777) == 0) return {};
        if (errno != EEXIST) return lastError();
    }
    return errorCode(EEXIST);
}

std::error_code listFolder(const std::string& folder, std::vector<FolderItem>& items) {
    items.clear();
    // Nor is `folder` itself followed when it is a link.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return lastError();
    const UniqueDir dir(::fdopendir(fd));
    if (!dir) {
        const std::error_code err = lastError();
        ::close(fd);
        return err;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (internal::isDotOrDotDot(name)) continue;
        struct stat st {};
        auto kind = FolderItem::Kind::Other;
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISREG(st.st_mode)) kind = FolderItem::Kind::File;
            else if (S_ISDIR(st.st_mode)) kind = FolderItem::Kind::Folder;
        }
        items.push_back({std::string(name), kind});
    }
    return {};
}

std::error_code renameFolderNoReplace(const std::string& from, const std::string& to) {
#if defined(__linux__)
    beforeChange();
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return lastError();
#endif
    // Without RENAME_NOREPLACE: claim the name with an empty folder of our own,
    // then rename over it, which POSIX allows only while it is still empty; a
    // folder someone filled in between makes the rename fail, and ours stays.
    beforeChange();
    if (::mkdir(to.c_str(), 0700) != 0) return lastError();
    beforeChange();
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    const std::error_code err = lastError();
    beforeChange();
    ::rmdir(to.c_str());
    return err.value() == posix::windowsCode(ENOTEMPTY) ? errorCode(EEXIST) : err;
}

// The name alone hides a temporary folder here: renamed, it is plain.
std::error_code placeFolder(const std::string& from, const std::string& to) { return renameFolderNoReplace(from, to); }

std::error_code removeFile(const std::string& path) {
    beforeChange();
    return ::unlink(path.c_str()) == 0 ? std::error_code() : lastError();
}

std::error_code removeEmptyFolder(const std::string& path) {
    beforeChange();
    return ::rmdir(path.c_str()) == 0 ? std::error_code() : lastError();
}

// --- Locks on temporary folders ------------------------------------------------

namespace {

// What Windows answers for a lock another holds.
constexpr int kLockViolation = 33;

// A lock on the whole file, without waiting: exclusive for the import that
// fills the folder, shared for one that finds it (which may read the file
// only, as another user), which the exclusive one refuses. Open-file locks
// belong to the open file, not the process, so that two imports in one
// process see each other's and a close elsewhere in the process drops none;
// NFS and SMB clients pass them on to the server as byte-range locks.
std::error_code lockWholeFile(int fd, bool exclusive) {
#ifdef F_OFD_SETLK
    struct flock whole {};
    whole.l_type = exclusive ? F_WRLCK : F_RDLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return {};
#else
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return {};
#endif
    if (errno == EAGAIN || errno == EACCES || errno == EWOULDBLOCK) return {kLockViolation, ioCategory()};
    return lastError();
}

// Lock files held open at once, where no hard link joins them (a file system
// without links): past it a folder is kept off by its age alone, and the
// import keeps its descriptors for its own files.
constexpr std::size_t kMaxHeldLockFiles = 64;

}  // namespace

std::error_code TemporaryFolderLocks::lock(const std::string& folder) {
    const std::string path = join(folder, kTemporaryFolderLockName);
    // Another name of the lock file already held: the same lock.
    if (!held_.empty() && held_.back().fd.valid()) {
        const std::string existing = join(held_.back().folders.front(), kTemporaryFolderLockName);
        if (::link(existing.c_str(), path.c_str()) == 0) {
            held_.back().folders.push_back(folder);
            return {};
        }
    }
    if (held_.size() >= kMaxHeldLockFiles) return error::kTooManyOpenFiles;
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) return lastError();
    if (const auto err = lockWholeFile(fd.get(), true)) {
        ::unlink(path.c_str());
        return err;
    }
    held_.push_back({std::move(fd), {folder}});
    return {};
}

std::error_code TemporaryFolderLocks::take(const std::string& folder) {
    const std::string path = join(folder, kTemporaryFolderLockName);
    // Never waits on a pipe or follows a link put there.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return errno == ENOENT ? std::error_code() : lastError();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return lastError();
    if (!S_ISREG(st.st_mode)) return error::kAccessDenied;
    if (const auto err = lockWholeFile(fd.get(), false)) return err;
    held_.push_back({std::move(fd), {folder}});
    return {};
}

std::error_code TemporaryFolderLocks::unlock(const std::string& folder) {
    for (auto held = held_.begin(); held != held_.end(); ++held) {
        const auto found = std::find(held->folders.begin(), held->folders.end(), folder);
        if (found == held->folders.end()) continue;
        // Removed while still locked: no one takes this name's lock meanwhile.
        const std::error_code err =
            ::unlink(join(folder, kTemporaryFolderLockName).c_str()) == 0 ? std::error_code() : lastError();
        held->folders.erase(found);
        if (held->folders.empty()) held_.erase(held);
        return err;
    }
    return {};
}

std::int64_t stampTimeNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace platform
