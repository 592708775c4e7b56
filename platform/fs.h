// The operating system behind one small interface. Two backends: posix and
// win32. Paths are narrow strings in the platform's encoding (ANSI code page on
// Windows, UTF-8 elsewhere). Operations return 0 or an error code in the
// Windows numbering that the settings file's I/O error texts use (below);
// other errors keep their own number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace error {
inline constexpr int kNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kDiskFull = 101;
}  // namespace error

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
// in the file system's order, never "." or "..". A missing or unreadable folder
// yields nothing. Symbolic links count as what they point to.
std::vector<DirEntry> walk(const std::string& folder, std::string_view pattern, Mask mask);

// The wildcard matcher the posix walk uses (exposed for tests and fuzzing).
bool wildcardMatch(std::string_view pattern, std::string_view name);

// `path` itself when it exists. Otherwise, on a case-sensitive file system, the
// same path with its last name replaced by the first entry of its folder that
// equals it without regard to case; `path` unchanged when there is none. The
// exact name wins; nothing is created.
std::string matchLastNameIgnoringCase(const std::string& path);

bool isFolder(const std::string& path);

// A file opened for reading and writing, shared with other programs, with
// exact-count reads and writes. Every operation returns 0 or an error code.
// Only a regular file opens (kAccessDenied for anything else), and opening
// never waits: a named pipe or a device under the file's name is refused.
class File {
public:
    enum class Mode {
        OpenExisting,      // never creates
        CreateOrTruncate,  // creates, or empties what is there
    };

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    int open(const std::string& path, Mode mode);
    // Reads until `size` bytes arrived or the file ended; `got` says how many.
    int read(void* buffer, std::size_t size, std::size_t& got);
    // Writes until `size` bytes are written; `written` says how many were.
    int write(const void* buffer, std::size_t size, std::size_t& written);
    int close();
    bool isOpen() const;

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// Replaces `path` with `size` bytes without ever leaving it half written: the
// bytes go to a temporary file in the same folder, which is then renamed over
// `path`. A read-only `path` is refused with kAccessDenied and left untouched.
// Returns 0, or the error code of the step that failed (kDiskFull for a short
// write); the old file is then whole and no temporary file remains.
int writeFileAtomically(const std::string& path, const void* data, std::size_t size);

// Copies `source` to `destination`, replacing a file there, through a temporary
// file in the destination folder renamed over it. A read-only destination is not
// replaced. The destination folder must exist. Only a regular source is copied
// (a symbolic link counts as what it points to): a named pipe, a device or a
// folder is refused with kAccessDenied without waiting and without reading.
// Returns 0 or an error code; on failure the old destination is whole and no
// temporary file remains.
int replaceFile(const std::string& source, const std::string& destination);

enum class ReadResult {
    Ok,
    OpenFailed,  // missing, no access, or not a regular file
    TooLarge,    // larger than the caller takes: nothing was read
    ReadFailed,  // fewer bytes arrived than the file holds
};

// The whole content of a regular file, opened for reading while others may
// read but not write it, and without waiting (see File). A file larger than
// `maxSize` bytes is not read. `content` is sized once to the file and read
// straight into.
ReadResult readWholeFile(const std::string& path, std::string& content, std::uint64_t maxSize);

}  // namespace platform
