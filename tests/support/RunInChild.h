// Child processes: a piece of code under a file size limit, as a full disk
// would stop it (writes beyond the limit fail instead of killing it), or as an
// unprivileged user, or on a small file system of its own; a program file
// started by another name.
// POSIX only: the tests that use these are skipped on Windows
// (SKIP_ON_WINDOWS in Portable.h), where the helpers only need to compile.
// Also a watchdog for tests of things that must never wait.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "tools/SpawnedProgram.h"

namespace testsupport {

// Returns the child's exit code (what `body` returned), or -1 when it died.
inline int runWithFileSizeLimit(rlim_t limitBytes, const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{limitBytes, limitBytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `body` in a child process whose address space may grow by only
// `headroomBytes` beyond what it holds at the fork, as a worker past its
// memory limit. Returns its exit code, or -1 when it died.
inline int runWithMemoryHeadroom(rlim_t headroomBytes, const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        unsigned long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        if (pages == 0) ::_exit(254);
        const rlim_t bytes = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + headroomBytes;
        const rlimit limit{bytes, bytes};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(253);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `body` in a child process as an unprivileged user (nobody) when this
// process is root, so that permission bits bind it. Returns its exit code.
inline int runUnprivileged(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(255);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What runInSmallFileSystem answers where no file system can be mounted.
inline constexpr int kNoSmallFileSystem = 254;

// Runs `body` in a child process that sees a file system of `bytes` (a tmpfs)
// mounted over the folder `at`, in a mount namespace of its own: as root, or
// as an unprivileged user in a user namespace of its own. Returns its exit
// code, -1 when it died, kNoSmallFileSystem when none could be made here.
inline int runInSmallFileSystem(const std::string& at, std::size_t bytes, const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const auto writeTo = [](const char* path, const std::string& text) {
            const int fd = ::open(path, O_WRONLY);
            const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0) ::close(fd);
            return written;
        };
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWNS) != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(kNoSmallFileSystem);
            (void)writeTo("/proc/self/setgroups", "deny");
            if (!writeTo("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                !writeTo("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
                ::_exit(kNoSmallFileSystem);
        }
        const std::string options = "size=" + std::to_string(bytes);
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", at.c_str(), "tmpfs", 0, options.c_str()) != 0)
            ::_exit(kNoSmallFileSystem);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// For the scope, this process's file access is an unprivileged user's
// (nobody) when it runs as root, so that permission bits bind it here too.
class UnprivilegedScope {
public:
    UnprivilegedScope() : dropped_(::geteuid() == 0) {
        if (dropped_ && (::setegid(65534) != 0 || ::seteuid(65534) != 0)) dropped_ = false;
    }
    ~UnprivilegedScope() {
        if (dropped_) (void)(::seteuid(0) + ::setegid(0));
    }
    UnprivilegedScope(const UnprivilegedScope&) = delete;
    UnprivilegedScope& operator=(const UnprivilegedScope&) = delete;

private:
    bool dropped_;
};

// True when the kernel lets this process write where permission bits say no.
inline bool runningAsRoot() { return ::geteuid() == 0; }

// Runs the program file `path` with `argv0` as its argv[0] and no other
// argument, as `exec -a` does. Returns its exit code (-1 when it died or
// couldn't be started) and what it wrote to its standard output.
inline std::pair<int, std::string> runProgram(const std::string& path, const std::string& argv0) {
    fixtures::SpawnedProgram program(path, {argv0}, fixtures::SpawnedProgram::Input::Inherited,
                                     fixtures::SpawnedProgram::Output::Pipe);
    std::string output = program.readAll();
    const int status = program.wait();
    return {status < 0 ? -1 : status, std::move(output)};
}

// Runs the program file `path` with `arguments`, its standard input closed.
// Returns its exit code (-1 when it died or couldn't be started) and what it
// wrote to its standard output.
inline std::pair<int, std::string> runProgramWith(const std::string& path, const std::vector<std::string>& arguments) {
    fixtures::SpawnedProgram program(path, fixtures::SpawnedProgram::argvOf(path, arguments),
                                     fixtures::SpawnedProgram::Input::Closed, fixtures::SpawnedProgram::Output::Pipe);
    std::string output = program.readAll();
    const int status = program.wait();
    return {status < 0 ? -1 : status, std::move(output)};
}

// A program started with its standard output (and, when asked, its standard
// input) on pipes of ours, to be read a line at a time, signalled, or have
// its pipes closed while it runs.
class StartedProgram : public fixtures::SpawnedProgram {
public:
    StartedProgram(const std::string& path, const std::vector<std::string>& arguments, bool inputPipe)
        : fixtures::SpawnedProgram(path, argvOf(path, arguments), inputPipe ? Input::Pipe : Input::Closed,
                                   Output::Pipe) {}
};

// Ends the test program (SIGALRM) when the scope outlasts `seconds`: a test of
// something that must never wait fails there instead of hanging until the
// test runner's own timeout.
class Watchdog {
public:
    explicit Watchdog(unsigned seconds) { ::alarm(seconds); }
    ~Watchdog() { ::alarm(0); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
};

}  // namespace testsupport

#else

namespace testsupport {

inline int runWithFileSizeLimit(unsigned long long, const std::function<int()>&) { return -1; }
inline int runWithMemoryHeadroom(unsigned long long, const std::function<int()>&) { return -1; }
inline int runUnprivileged(const std::function<int()>&) { return -1; }
inline constexpr int kNoSmallFileSystem = 254;
inline int runInSmallFileSystem(const std::string&, std::size_t, const std::function<int()>&) {
    return kNoSmallFileSystem;
}
inline bool runningAsRoot() { return false; }
class UnprivilegedScope {
public:
    UnprivilegedScope() {}
    ~UnprivilegedScope() {}
};
inline std::pair<int, std::string> runProgram(const std::string&, const std::string&) { return {-1, {}}; }

// Through the command interpreter: the arguments are quoted, and must hold no quote.
inline std::pair<int, std::string> runProgramWith(const std::string& path, const std::vector<std::string>& arguments) {
    std::string command = "\"\"" + path + "\"";
    for (const auto& argument : arguments) command += " \"" + argument + "\"";
    command += " <NUL\"";
    FILE* pipe = ::_popen(command.c_str(), "rb");
    if (!pipe) return {-1, {}};
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    return {::_pclose(pipe), output};
}

class Watchdog {
public:
    explicit Watchdog(unsigned) {}
};

}  // namespace testsupport

#endif
