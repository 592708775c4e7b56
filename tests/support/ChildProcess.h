// Child processes: a piece of code under a file size limit, as a full disk
// would stop it (writes beyond the limit fail instead of killing it), or as an
// unprivileged user; a program file started by another name.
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
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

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

// True when the kernel lets this process write where permission bits say no.
inline bool runningAsRoot() { return ::geteuid() == 0; }

namespace detail {

// Runs the program file `path` with `argv` (argv[0] first), its standard
// input closed when `closeInput`. Returns its exit code (-1 when it died or
// couldn't be started) and what it wrote to its standard output.
inline std::pair<int, std::string> runAndRead(const std::string& path, const std::vector<std::string>& argv,
                                              bool closeInput) {
    int out[2];
    if (::pipe(out) != 0) return {-1, {}};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        if (closeInput) ::close(STDIN_FILENO);
        std::vector<char*> args;
        for (const auto& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
        args.push_back(nullptr);
        ::execv(path.c_str(), args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace detail

// Runs the program file `path` with `argv0` as its argv[0] and no other
// argument, as `exec -a` does. Returns its exit code (-1 when it died or
// couldn't be started) and what it wrote to its standard output.
inline std::pair<int, std::string> runProgram(const std::string& path, const std::string& argv0) {
    return detail::runAndRead(path, {argv0}, false);
}

// Runs the program file `path` with `arguments`, its standard input closed.
// Returns its exit code (-1 when it died or couldn't be started) and what it
// wrote to its standard output.
inline std::pair<int, std::string> runProgramWith(const std::string& path, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return detail::runAndRead(path, argv, true);
}

// A program started with its standard output (and, when asked, its standard
// input) on pipes of ours, to be read a line at a time, signalled, or have
// its pipes closed while it runs.
class StartedProgram {
public:
    StartedProgram(const std::string& path, const std::vector<std::string>& arguments, bool inputPipe) {
        int out[2], in[2] = {-1, -1};
        if (::pipe(out) != 0 || (inputPipe && ::pipe(in) != 0)) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            if (inputPipe) ::dup2(in[0], STDIN_FILENO);
            else ::close(STDIN_FILENO);
            for (const int fd : {out[0], out[1], in[0], in[1]})
                if (fd >= 0) ::close(fd);
            std::vector<std::string> argv{path};
            argv.insert(argv.end(), arguments.begin(), arguments.end());
            std::vector<char*> args;
            for (auto& argument : argv) args.push_back(argument.data());
            args.push_back(nullptr);
            ::execv(path.c_str(), args.data());
            ::_exit(127);
        }
        ::close(out[1]);
        output_ = out[0];
        if (inputPipe) {
            ::close(in[0]);
            input_ = in[1];
        }
    }
    ~StartedProgram() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        closeOutput();
        closeInput();
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // The next line of its output without its end; false at the output's end.
    bool readLine(std::string& line) {
        for (;;) {
            const auto end = pending_.find('\n');
            if (end != std::string::npos) {
                line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return true;
            }
            char buffer[4096];
            const ssize_t n = output_ < 0 ? 0 : ::read(output_, buffer, sizeof buffer);
            if (n <= 0) return false;
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    void closeOutput() {
        if (output_ >= 0) ::close(output_);
        output_ = -1;
    }
    void closeInput() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }
    void signal(int signal) { ::kill(pid_, signal); }
    // Its exit code, or minus the signal that ended it.
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    int input_ = -1;
    bool reaped_ = false;
    std::string pending_;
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
inline bool runningAsRoot() { return false; }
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
