// Runs a piece of code in a child process and measures the most memory it
// held resident: how a test tells "bounded" from "takes what it is offered".
// POSIX only: the tests that use it are skipped on Windows (SKIP_ON_WINDOWS),
// where it only needs to compile.
#pragma once

#include <cstdint>
#include <functional>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace testsupport {

struct ChildMemory {
    int exitCode = -1;                    // what `body` returned, -1 when it died
    std::uint64_t peakResidentBytes = 0;  // counts the pages it shares with us
};

#ifdef _WIN32
inline ChildMemory runMeasuringPeakMemory(const std::function<int()>&) { return {}; }
#else

inline ChildMemory runMeasuringPeakMemory(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, static_cast<std::uint64_t>(usage.ru_maxrss) * 1024};
}
#endif

}  // namespace testsupport
