// The program file on POSIX systems: /proc/self/exe where there is one.
#include "platform/process.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/mman.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <string_view>
#include <vector>

namespace platform {

std::string programPath() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < buffer.size()) {
            std::string path(buffer.data(), static_cast<std::size_t>(length));
            // A program file removed or replaced while it runs keeps its old
            // name, with this mark after it.
            constexpr std::string_view kDeleted = " (deleted)";
            struct stat info;
            if (path.size() > kDeleted.size() && path.ends_with(kDeleted) && ::lstat(path.c_str(), &info) != 0) {
                path.resize(path.size() - kDeleted.size());
            }
            return path;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string defaultCommandLineLibrary() { return "."; }

std::vector<CommandLineArgument> commandLineArguments(int argc, char** argv) {
    std::vector<CommandLineArgument> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back({argv[i], true});
    return arguments;
}

bool isProcessRunning(std::uint64_t process) {
    const auto pid = static_cast<pid_t>(process);
    if (pid <= 0 || static_cast<std::uint64_t>(pid) != process) return true;
    // Signal 0 only asks; EPERM: it runs, under another user.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

bool ownsConsoleAlone() { return false; }

void showNarrowTextOnConsole() {}

void preferLargePages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr std::size_t kLargePage = std::size_t{2} << 20;
    if (!data || size < kLargePage) return;
    // madvise takes whole pages: the ones inside the buffer.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + size) & ~(page - 1);
    // Only a hint: a system without them says no, and nothing changes.
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

void keepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace platform
