// The operating system behind one small interface. Two backends: posix and
// win32. Paths are narrow strings in the platform's encoding (ANSI code page on
// Windows, UTF-8 elsewhere). Operations answer as platform/error.h says: a
// std::error_code in the Windows numbering that the settings file's I/O error
// texts use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/error.h"
#ifdef _WIN32
#include "platform/win32/unique_handle.h"
#else
#include "platform/posix/unique_fd.h"
#endif

namespace platform {

// What a creation answers when the name is taken: 80 (POSIX's EEXIST, Windows'
// file functions) or 183 (Windows' folder functions and moves).
bool isAlreadyExists(const std::error_code& code);

// Whether a write failed for want of room: a short write (kDiskFull), or the
// system's own disk-full codes (Windows' 112 and 39), which keep their numbers.
bool isDiskFull(const std::error_code& code);

// Whether the system refused the access: 5 (POSIX's EACCES, EPERM, EROFS) or
// Windows' write-protected medium (19), which keeps its number.
bool isAccessDenied(const std::error_code& code);

// Whether a name or path was longer than the file system takes: 206 (POSIX's
// ENAMETOOLONG, Windows' path limit) or Windows' 111.
bool isNameTooLong(const std::error_code& code);

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// Joins two path pieces with exactly one separator between them, nothing else:
// join("", "Cars") is a path from the root, as the game folder rules expect.
std::string join(std::string_view parent, std::string_view name);

enum class Mask {
    Directories,  // skips hidden, system and volume-label entries
    AnyFile,      // skips nothing
};

struct DirEntry {
    std::string name;
    bool isFolder = false;
};

// Entries of `folder` (empty: the working directory) whose names match
// `pattern` (`*` and `?` wildcards, case-insensitive, "*.*" matches every name),
// in the file system's order, never "." or "..". Symbolic links count as what
// they point to. A missing or unreadable folder yields no entries and the
// error of opening it; the library's walks ignore that error, as a folder
// that can't be read has nothing to list. A folder without a matching name is
// no error.
[[nodiscard]] std::error_code walk(const std::string& folder, std::string_view pattern, Mask mask,
                                   std::vector<DirEntry>& entries);

// A name as the platform compares file names without regard to case (ASCII
// letters folded), for lookups that must find "Body.DDS" for "body.dds".
std::string foldedName(std::string_view name);
// The same for a wide name (an archive's, before it is known to have a narrow form).
std::wstring foldedName(std::wstring_view name);

// The wildcard matcher the posix walk uses (exposed for tests and fuzzing).
bool wildcardMatch(std::string_view pattern, std::string_view name);

// `path` itself when it exists. Otherwise, on a case-sensitive file system, the
// same path with its last name replaced by the first entry of its folder that
// equals it without regard to case; `path` unchanged when there is none. The
// exact name wins; nothing is created.
std::string matchLastNameIgnoringCase(const std::string& path);

// Whether `path` is a folder; false also where it can't be looked at.
bool isFolder(const std::string& path);

// Whether `path` is a read-only file: Windows' attribute, or on POSIX a regular
// file without any write bit (which the backend treats the same way). False
// also where it can't be looked at.
bool isReadOnlyFile(const std::string& path);

// A file opened for reading and writing, shared with other programs, with
// exact-count reads and writes. Closed when it goes out of scope.
// Only a regular file opens (kAccessDenied for anything else), and opening
// never waits: a named pipe or a device under the file's name is refused.
class File {
public:
    enum class Mode {
        OpenExisting,      // never creates
        CreateOrTruncate,  // creates, or empties what is there
        ReadOnly,          // never creates; others may read it too, but not write it
        CreateNew,         // creates, and fails with an "already exists" code when
                           // anything is there (a link is never followed)
    };
    enum class SeekFrom { Start, Current, End };

    [[nodiscard]] std::error_code open(const std::string& path, Mode mode);
    // Reads until `size` bytes arrived or the file ended; `got` says how many.
    [[nodiscard]] std::error_code read(void* buffer, std::size_t size, std::size_t& got);
    // Writes until `size` bytes are written; `written` says how many were.
    [[nodiscard]] std::error_code write(const void* buffer, std::size_t size, std::size_t& written);
    // Moves the position to `offset` from `from`; `position` is the new one.
    [[nodiscard]] std::error_code seek(std::int64_t offset, SeekFrom from, std::uint64_t& position);
    [[nodiscard]] std::error_code size(std::uint64_t& bytes);
    // Reads the whole file, just opened, into `content`, which is sized once to
    // the file and read straight into: kFileTooLarge, with nothing read, when
    // it holds more than `maxSize` bytes; kHandleEof when fewer bytes arrived
    // than it holds. `content` is empty after a failure.
    [[nodiscard]] std::error_code readAll(std::uint64_t maxSize, std::string& content);
    // Closes now, for callers that need close()'s own answer.
    [[nodiscard]] std::error_code close();
    bool isOpen() const;

private:
#ifdef _WIN32
    win32::UniqueHandle handle_;
#else
    posix::UniqueFd fd_;
#endif
};

// Replaces `path` with `size` bytes without ever leaving it half written: the
// bytes go to a temporary file in the same folder, which is then renamed over
// `path`. A read-only `path` is refused with kAccessDenied and left untouched.
// Answers the error of the step that failed (kDiskFull for a short write); the
// old file is then whole and no temporary file remains. Flush::Later skips
// waiting for the disk, for a file whose loss in a crash is harmless.
enum class Flush { ToDisk, Later };
[[nodiscard]] std::error_code writeFileAtomically(const std::string& path, const void* data, std::size_t size,
                                                  Flush flush = Flush::ToDisk);

// A file's size and time of last write, as the file system keeps them (on
// POSIX nanoseconds since 1970, on Windows 100-nanosecond ticks since 1601).
// Two stamps of one path are equal only while nothing rewrote the file.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    bool isRegularFile = false;  // false for a folder or anything else
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

struct CopyStamps {
    FileStamp source;
    FileStamp written;
};

// Copies `source` to `destination`, replacing a file there, through a temporary
// file in the destination folder renamed over it. A read-only destination is not
// replaced. The destination folder must exist. Only a regular source is copied
// (a symbolic link counts as what it points to): a named pipe, a device or a
// folder is refused with kAccessDenied without waiting and without reading.
// On failure the old destination is whole and no temporary file remains.
// `stamps`, when given, receives the source's stamp as it was read and the
// new destination's as it was written (from the open files: no lookups).
[[nodiscard]] std::error_code replaceFile(const std::string& source, const std::string& destination,
                                          CopyStamps* stamps = nullptr);

// The folder or file `path` is, spelled one way whatever way `path` spells it:
// every link and "." or ".." resolved (realpath; on Windows the final path of
// a handle). Two paths name the same folder when their final paths are equal.
[[nodiscard]] std::error_code finalPath(const std::string& path, std::string& resolved);

// The stamp of `path` (a symbolic link counts as what it points to).
[[nodiscard]] std::error_code fileStamp(const std::string& path, FileStamp& stamp);

enum class KeptBy { Link, Copy };

// Makes `kept` hold what the regular file `existing` holds, replacing a file at
// `kept`: a hard link to `existing` where its file system makes one (costing no
// copy, and safe since a replacement of `existing` renames a new file over its
// name and never writes into the old one), a copy otherwise (another volume, a
// file system without links, a link refused), which reaches the disk before
// it goes into place. Either goes through a temporary name beside `kept`,
// renamed over it; on failure `kept` is as it was and no temporary file
// remains. `by` says which way it went.
[[nodiscard]] std::error_code keepFile(const std::string& existing, const std::string& kept, KeptBy& by);

// Tests stand for a crash between two steps of the file system's changes:
// `hook` runs before each one (a file or folder made, renamed, linked,
// truncated or removed, an attribute set). Null, the default, runs nothing.
void setBeforeEachChange(void (*hook)());

// Whether `name` names exactly one new entry of a folder and means nothing
// else there: not empty, ".", ".." or holding a separator; on Windows also no
// character the file system refuses or reads specially (<>:"|?* and control
// characters; ":" would name a stream of another file), no trailing dot or
// space, and no device name (CON, NUL, COM1 …, with any extension).
bool isPlainName(std::string_view name);

// Creates the folder `path` (its parent must exist); a folder or file already
// there is an "already exists" code (isAlreadyExists).
[[nodiscard]] std::error_code makeFolder(const std::string& path);

// Creates a new empty folder in `parent` under a short name of our own that no
// other process picks at the same time; `path` is its path. The name carries
// this process's id, "<mark>glarvimp-<id>-<8 letters>", so that a folder left by
// a process that ended (a kill, a crash) can be told from one still filling.
// On POSIX the mark is "." (hidden); on Windows it is "~" and the folder gets
// the hidden attribute, which placeFolder takes off again.
[[nodiscard]] std::error_code makeTemporaryFolder(const std::string& parent, std::string& path);

// Whether `name` is exactly of makeTemporaryFolder's pattern; `process` is then
// the id of the process that made it.
bool isTemporaryFolderName(std::string_view name, std::uint64_t& process);

// The lock file an import keeps in each temporary folder it fills: an
// advisory lock on it says the folder is still being filled, whichever
// machine or process namespace the import runs in (a process id can't say).
#ifdef _WIN32
inline constexpr std::string_view kTemporaryFolderLockName = "~glarvimp-lock";
#else
inline constexpr std::string_view kTemporaryFolderLockName = ".glarvimp-lock";
#endif

// Locks on temporary folders, one lock file in each: held by the import that
// fills them, or taken by one that finds them left over. On POSIX an open-file
// lock (fcntl; the folders of one import share one lock file through hard
// links, so that a pack of many skins holds few descriptors); on Windows a
// handle that shares neither writing nor deleting, with a byte-range lock.
// Every lock goes when the object does; only unlock removes a lock file.
class TemporaryFolderLocks {
public:
    TemporaryFolderLocks() = default;
    ~TemporaryFolderLocks() = default;
    TemporaryFolderLocks(const TemporaryFolderLocks&) = delete;
    TemporaryFolderLocks& operator=(const TemporaryFolderLocks&) = delete;

    // Puts a new lock file into our own `folder` and holds its lock. A failure
    // leaves the folder unlocked: only its age then keeps others off it.
    [[nodiscard]] std::error_code lock(const std::string& folder);
    // Takes the lock of another's `folder` without waiting: an error (a
    // sharing or lock violation) while its import holds it, anywhere the file
    // system passes locks on. A folder without a lock file is taken as is.
    // (On POSIX a shared lock, so that a finder needs to read the file only:
    // two finders may hold it at once, and both remove what is left.)
    [[nodiscard]] std::error_code take(const std::string& folder);
    // Lets `folder`'s lock go and removes its lock file: before the folder is
    // renamed into place or removed. The error is the removal's; a folder not
    // locked here has nothing to remove.
    [[nodiscard]] std::error_code unlock(const std::string& folder);

private:
    struct Held {
#ifdef _WIN32
        win32::UniqueHandle handle;
#else
        posix::UniqueFd fd;
#endif
        std::vector<std::string> folders;  // whose lock file this is
    };
    std::vector<Held> held_;
};

// The time now, in FileStamp::modified's units.
std::int64_t stampTimeNow();
#ifdef _WIN32
inline constexpr std::int64_t kStampTicksPerSecond = 10'000'000;
#else
inline constexpr std::int64_t kStampTicksPerSecond = 1'000'000'000;
#endif

// An entry of a folder as it is: a link (a junction on Windows) is not followed
// and is neither a file nor a folder.
struct FolderItem {
    enum class Kind { File, Folder, Other };
    std::string name;
    Kind kind = Kind::Other;
};

// The entries of `folder`, never "." or "..". An error, and no items, when it
// can't be opened for listing or is itself a link (kPathNotFound on Windows,
// as POSIX answers).
[[nodiscard]] std::error_code listFolder(const std::string& folder, std::vector<FolderItem>& items);

// Renames the folder `from` to `to` in the same folder, never replacing or
// merging into anything at `to`: then the answer is an "already exists" code.
[[nodiscard]] std::error_code renameFolderNoReplace(const std::string& from, const std::string& to);

// Puts a temporary folder of makeTemporaryFolder's into place at `to`, as
// renameFolderNoReplace does, as a plain folder: on Windows its hidden
// attribute goes first, so that a crash between the two steps leaves a
// visible temporary folder (still told by its name) rather than a hidden skin.
// On a failed rename the folder is hidden again.
[[nodiscard]] std::error_code placeFolder(const std::string& from, const std::string& to);

// Removes one file (never a folder; a link itself, not what it points to).
[[nodiscard]] std::error_code removeFile(const std::string& path);
// Removes one empty folder.
[[nodiscard]] std::error_code removeEmptyFolder(const std::string& path);

// The whole content of a regular file, opened for reading while others may
// read but not write it, and without waiting (see File): File::open's error,
// or File::readAll's once it is open (kFileTooLarge for a file larger than
// `maxSize` bytes, which is not read).
[[nodiscard]] std::error_code readWholeFile(const std::string& path, std::uint64_t maxSize, std::string& content);

}  // namespace platform
