// A program started as a child process by the tests and the benchmarks: its
// standard input inherited, closed or a pipe of ours; its standard output
// inherited, thrown away or a pipe of ours, read a line at a time or whole;
// signalled, its pipes closed while it runs; waited for with its wall time
// and peak memory. Started with posix_spawn, so that a large parent copies
// nothing. POSIX only.
#pragma once

#ifndef _WIN32

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace fixtures {

class SpawnedProgram {
public:
    enum class Input { Inherited, Closed, Pipe };
    enum class Output { Inherited, Discarded, Pipe };

    // argv[0] is what the program is told its name is; `path` is run (found on
    // PATH when it has no "/"). Not started: started() is false.
    SpawnedProgram(const std::string& path, const std::vector<std::string>& argv, Input input, Output output)
        : start_(std::chrono::steady_clock::now()) {
        int out[2] = {-1, -1}, in[2] = {-1, -1};
        if ((output == Output::Pipe && ::pipe(out) != 0) || (input == Input::Pipe && ::pipe(in) != 0)) {
            closeAll({out[0], out[1], in[0], in[1]});
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (output == Output::Pipe) posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        if (output == Output::Discarded) {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        }
        if (input == Input::Pipe) posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        if (input == Input::Closed) posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
        for (const int fd : {out[0], out[1], in[0], in[1]})
            if (fd > STDERR_FILENO) posix_spawn_file_actions_addclose(&actions, fd);
        std::vector<char*> args;
        for (const auto& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
        args.push_back(nullptr);
        const int spawned = path.find('/') == std::string::npos
                                ? posix_spawnp(&pid_, path.c_str(), &actions, nullptr, args.data(), environ)
                                : posix_spawn(&pid_, path.c_str(), &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) pid_ = -1;
        closeAll({out[1], in[0]});
        output_ = out[0];
        input_ = in[1];
        if (pid_ < 0) {
            closeOutput();
            closeInput();
        }
    }
    // The program file `path` with `arguments` after it (argv[0] is `path`).
    static std::vector<std::string> argvOf(const std::string& path, const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{path};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    }

    ~SpawnedProgram() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        closeOutput();
        closeInput();
    }
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    bool started() const { return pid_ > 0; }

    // The next line of its output without its end; false at the output's end.
    bool readLine(std::string& line) {
        for (;;) {
            const auto end = pending_.find('\n');
            if (end != std::string::npos) {
                line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return true;
            }
            if (!readMore()) return false;
        }
    }
    // The rest of its output, to its end.
    std::string readAll() {
        while (readMore()) {
        }
        return std::move(pending_);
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

    // Its exit code, minus the signal that ended it, or -1000 when it never
    // started.
    int wait() {
        if (pid_ < 0) return -1000;
        if (!reaped_) {
            int status = 0;
            rusage usage{};
            ::wait4(pid_, &status, 0, &usage);
            seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
            peakKb_ = usage.ru_maxrss;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            reaped_ = true;
        }
        return status_;
    }
    // After wait(): from the spawn to its end.
    double seconds() const { return seconds_; }
    // After wait(): its peak resident size in KiB, or this process's at the
    // spawn where that was larger (the kernel counts the spawning process's
    // pages too), so start it from a process that holds little.
    long peakKb() const { return peakKb_; }

private:
    static void closeAll(std::initializer_list<int> fds) {
        for (const int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    bool readMore() {
        char buffer[4096];
        const ssize_t n = output_ < 0 ? 0 : ::read(output_, buffer, sizeof buffer);
        if (n <= 0) return false;
        pending_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    std::chrono::steady_clock::time_point start_;
    pid_t pid_ = -1;
    int output_ = -1;
    int input_ = -1;
    bool reaped_ = false;
    int status_ = -1000;
    double seconds_ = 0;
    long peakKb_ = 0;
    std::string pending_;
};

}  // namespace fixtures

#endif
