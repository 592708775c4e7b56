/*
 * Puts one set of helpers over two bodies, Win32 calls on Windows and POSIX calls elsewhere,
 * chosen when the file is compiled. What a platform can't do comes back as a value a test can act
 * on: a reason string to skip with, an empty path, a zero count. Helpers that prepare a test's
 * files or processes throw instead, as a test run on a half-made setup would prove nothing. The
 * two Windows probes try the real file functions on scratch files and keep their answer for the
 * life of the process. narrowEncoding() feeds the shared check at the end, which decides whether
 * an encoding's case can run.
 */
#include "tests/support/Portable.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fstream>
#include <system_error>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#endif

namespace testsupport {

#ifdef _WIN32

std::string narrowEncoding() { return "cp" + std::to_string(::GetACP()); }

void hideDotNames(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().filename().native().front() != L'.') continue;
        // The present attributes are read first and the hidden bit added to them, so that a
        // read-only entry stays read-only.
        const DWORD attributes = ::GetFileAttributesW(entry.path().c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            !::SetFileAttributesW(entry.path().c_str(), attributes | FILE_ATTRIBUTE_HIDDEN)) {
            throw std::filesystem::filesystem_error(
                "can't hide", entry.path(),
                std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
        }
    }
}

std::string narrowName(const std::filesystem::path& name) {
    const std::wstring& wide = name.native();
    // WideCharToMultiByte treats a length of zero as an error, so an empty name never reaches it.
    if (wide.empty()) return {};
    // Asks for the size alone. The length is passed explicitly, so no terminator is counted: "abc"
    // gives 3, and the string is filled exactly.
    const int size =
        ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(), size, nullptr, nullptr);
    return narrow;
}

std::string readOnlyIgnoredReason() {
    static const std::string reason = [] {
        const auto path = std::filesystem::temp_directory_path() /
                          ("glarv-readonly-probe-" + std::to_string(::GetCurrentProcessId()));
        // The temporary stream closes at the end of this statement. Were it still open, the
        // exclusive open below would fail for that reason and tell nothing about the attribute.
        std::ofstream(path) << "x";
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
        const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        const bool opened = h != INVALID_HANDLE_VALUE;
        // The handle shares nothing, so it must be closed before the file can be deleted; the
        // read-only attribute has to go first too, as DeleteFileW refuses such a file.
        if (opened) ::CloseHandle(h);
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(path.c_str());
        return std::string(opened ? "a read-only file opens for writing here (Wine run as root); "
                                    "run as an unprivileged user to test it"
                                  : "");
    }();
    return reason;
}

void makeFifo(const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error("no named pipes in the file system here", path,
                                            std::make_error_code(std::errc::not_supported));
}

std::size_t longestPlainPath() {
    static const std::size_t longest = [] {
        const auto folder =
            std::filesystem::temp_directory_path() / ("glarv-path-probe-" + std::to_string(::GetCurrentProcessId()));
        std::filesystem::create_directories(folder);
        // The limit is sought in bytes of the ANSI code page, so the folder is measured in that
        // form, its separator included.
        const std::string base = narrowName(folder) + "\\";
        std::size_t found = 0;
        // Counts down from 268, so the first length that works is the longest. The name keeps at
        // least one character, and the result stays 0 if no length works.
        for (std::size_t length = MAX_PATH + 8; length > base.size() && found == 0; --length) {
            const std::string path = base + std::string(length - base.size(), 'p');
            // Too long a name would fail whatever the path's length. With a base of 10 bytes, 268
            // to 266 are passed over and 265 is the first length tried.
            if (length - base.size() > 255) continue;
            const HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
            if (h == INVALID_HANDLE_VALUE) continue;
            ::CloseHandle(h);
            ::DeleteFileA(path.c_str());
            found = length;
        }
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        return found;
    }();
    return longest;
}

bool plainCopy(const std::string& source, const std::string& destination) {
    return ::CopyFileA(source.c_str(), destination.c_str(), FALSE) != 0;
}

std::filesystem::path otherVolume() {
    // Wine's Z: drive shows the Linux root, and its /dev/shm is a tmpfs.
    const std::filesystem::path shm = "Z:\\dev\\shm";
    std::error_code ec;
    // When the temporary folder is itself on Z:, the two can't be told apart by drive, so no other
    // volume is reported.
    if (std::filesystem::temp_directory_path(ec).root_name() == shm.root_name()) return {};
    return std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::path();
}

std::uint64_t linkCount(const std::filesystem::path& path) {
    // Access 0 asks for metadata without reading or writing, and full sharing lets the count be
    // taken while others hold the file open.
    const HANDLE file = ::CreateFileW(path.wstring().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool got = ::GetFileInformationByHandle(file, &info) != 0;
    ::CloseHandle(file);
    return got ? info.nNumberOfLinks : 0;
}

std::uint64_t endedProcessId() {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    char command[] = "cmd.exe /c exit 0";
    // With no application name given, the system finds cmd.exe from the command line, which must
    // be a writable buffer.
    if (!::CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                          &process)) {
        throw std::runtime_error("cmd.exe didn't start");
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // Once the handles are closed, the system may give this id to a new process, so it is best
    // used soon.
    return process.dwProcessId;
}

namespace {

// A file's or a folder's time of last write, through a handle that shares
// everything and asks for no data (an open lock file doesn't refuse it).
void setWriteTime(const std::filesystem::path& path, const FILETIME& time) {
    // Backup semantics are what let a folder be opened at all; the reparse point flag opens a link
    // itself, not its target.
    const HANDLE handle = ::CreateFileW(path.wstring().c_str(), FILE_WRITE_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("can't open " + path.string() + " to age it");
    const bool set = ::SetFileTime(handle, nullptr, nullptr, &time) != 0;
    ::CloseHandle(handle);
    if (!set) throw std::runtime_error("can't age " + path.string());
}

}  // namespace

void makeOld(const std::filesystem::path& path, std::chrono::seconds age) {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    // A FILETIME counts units of 100 ns, 10,000,000 to the second: an age of 60 s takes off
    // 600,000,000. The halves are joined first so that the subtraction can borrow from the high
    // one.
    const std::uint64_t ticks = ((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) -
                                static_cast<std::uint64_t>(age.count()) * 10000000u;
    const FILETIME then{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    setWriteTime(path, then);
    // symlink_status doesn't follow a link, so a link to a folder ends here and the folder's
    // contents keep their times.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path))) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) setWriteTime(entry.path(), then);
}

#else

std::string narrowEncoding() { return "UTF-8"; }

std::uint64_t endedProcessId() {
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // _exit skips the exit handlers and stream buffers copied from the parent, which would
    // otherwise run or be written twice.
    if (pid == 0) ::_exit(0);
    // Until it is waited for, an ended child remains a zombie and its id still looks alive to
    // kill(pid, 0).
    int status = 0;
    ::waitpid(pid, &status, 0);
    return static_cast<std::uint64_t>(pid);
}

void hideDotNames(const std::filesystem::path&) {}

std::string narrowName(const std::filesystem::path& name) { return name.string(); }

std::string readOnlyIgnoredReason() { return {}; }

void makeFifo(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0666) != 0) {
        throw std::filesystem::filesystem_error("mkfifo", path, std::error_code(errno, std::generic_category()));
    }
}

std::size_t longestPlainPath() { return PATH_MAX - 1; }

bool plainCopy(const std::string& source, const std::string& destination) {
    std::error_code ec;
    return std::filesystem::copy_file(source, destination, std::filesystem::copy_options::overwrite_existing, ec);
}

std::filesystem::path otherVolume() {
    struct stat shm {
    }, temp{};
    std::error_code ec;
    const auto tempFolder = std::filesystem::temp_directory_path(ec);
    // Differing device numbers are what make a hard link between the two fail. They are compared
    // after both stat calls have succeeded, and a temporary folder that is itself on /dev/shm
    // gives none.
    if (::stat("/dev/shm", &shm) != 0 || !S_ISDIR(shm.st_mode) || ::stat(tempFolder.c_str(), &temp) != 0 ||
        shm.st_dev == temp.st_dev || ::access("/dev/shm", W_OK) != 0)
        return {};
    return "/dev/shm";
}

std::uint64_t linkCount(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_nlink) : 0;
}

void makeOld(const std::filesystem::path& path, std::chrono::seconds age) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Whole seconds are taken off, so the nanoseconds stay in their valid range.
    const timespec then{now.tv_sec - static_cast<time_t>(age.count()), now.tv_nsec};
    const timespec times[2] = {then, then};
    const auto set = [&](const std::filesystem::path& one) {
        if (::utimensat(AT_FDCWD, one.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
            throw std::filesystem::filesystem_error("utimensat", one, std::error_code(errno, std::generic_category()));
    };
    set(path);
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path))) return;
    // Changing an entry's times doesn't touch its parent's time of last change, so the folder set
    // above stays old.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) set(entry.path());
}

#endif

std::string otherEncodingReason(const std::string& encoding) {
    const std::string here = narrowEncoding();
    // Checked before the case's own encoding, so a wrongly set up run fails even in cases that
    // suit any encoding.
    if (const char* required = std::getenv("GLARV_TEST_NARROW_ENCODING")) {
        if (here != required) {
            // ADD_FAILURE records the failure without leaving the function, so the caller still
            // gets a reason to skip.
            ADD_FAILURE() << "this run needs the narrow encoding " << required << ", and has " << here;
            return "the wrong narrow encoding";
        }
    }
    // A case for "cp932" runs where the narrow encoding is cp932; under "UTF-8" it gets the reason
    // below.
    if (encoding.empty() || encoding == here) return {};
    return "a case for " + encoding + "; the narrow encoding here is " + here;
}

}  // namespace testsupport
