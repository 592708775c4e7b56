// The program file on POSIX systems: /proc/self/exe where there is one.
#include "platform/process.h"
#include "platform/posix/errors.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <poll.h>
#include <sys/mman.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

#include <string_view>
#include <vector>

namespace platform {

namespace {

std::error_code lastError() { return {posix::windowsCode(errno), ioCategory()}; }

}  // namespace

std::error_code programPath(std::string& path) {
    path.clear();
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return lastError();
        if (static_cast<std::size_t>(length) < buffer.size()) {
            path.assign(buffer.data(), static_cast<std::size_t>(length));
            // A program file removed or replaced while it runs keeps its old
            // name, with this mark after it.
            constexpr std::string_view kDeleted = " (deleted)";
            struct stat info;
            if (path.size() > kDeleted.size() && path.ends_with(kDeleted) && ::lstat(path.c_str(), &info) != 0) {
                path.resize(path.size() - kDeleted.size());
            }
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string defaultCommandLineLibrary() { return "."; }

std::string programBeside(const std::string& name) {
    std::string program;
    // Unknown: the name alone (program stays empty).
    (void)programPath(program);
    const auto slash = program.rfind('/');
    return slash == std::string::npos ? name : program.substr(0, slash + 1) + name;
}

std::error_code physicalMemory(std::uint64_t& bytes) {
    constexpr int kNotSupported = 50;  // ERROR_NOT_SUPPORTED: the system doesn't tell
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return {kNotSupported, ioCategory()};
    bytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    return {};
}

#if defined(__SANITIZE_ADDRESS__)
#define GLARV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLARV_ADDRESS_SANITIZER 1
#endif
#endif

std::error_code limitMemory(std::uint64_t bytes) {
#if defined(GLARV_ADDRESS_SANITIZER)
    (void)bytes;
    return {};
#else
    // The address space rather than RLIMIT_DATA: glibc maps large blocks
    // outside the heap, and Linux before 4.7 left those out of RLIMIT_DATA.
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0) return lastError();
    const auto wanted = static_cast<rlim_t>(bytes);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) return {};  // already tighter
    limit.rlim_cur = wanted;
    if (::setrlimit(RLIMIT_AS, &limit) != 0) return lastError();
    return {};
#endif
}

namespace {
volatile std::sig_atomic_t interrupted = 0;
extern "C" void onInterruption(int) { interrupted = 1; }
}  // namespace

void catchInterruptions() {
    struct sigaction action {};
    action.sa_handler = onInterruption;
    ::sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking read of standard input returns at once.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

bool interruptionRequested() { return interrupted != 0; }

void interruptionHandled() {}

bool standardOutputClosed() {
    // A pipe's write end polls as an error once no reader is left.
    pollfd output{STDOUT_FILENO, 0, 0};
    return ::poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP)) != 0;
}

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::error_code commandLineArguments(int argc, char** argv, std::vector<CommandLineArgument>& arguments) {
    arguments.clear();
    for (int i = 1; i < argc; ++i) arguments.push_back({argv[i], true});
    return {};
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
