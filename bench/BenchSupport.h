// What the benchmark programs share: medians collected from the reporter,
// child processes timed from spawn to exit with their peak memory, a scratch
// folder, and dialogs that never block.
#pragma once

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/application.h"
#include "platform/process.h"
#include "tools/SpawnedProgram.h"
#include "tools/ImportProgram.h"
#include "tools/ScratchFolder.h"
#include "ui/feedback.h"

namespace bench {

// The skins the install benchmarks copy: a car of the library, and the two
// sizes the designed figures name (40 textures of 25 MB, 5,000 files of 4 KB).
inline constexpr const char* kCar = "glarv_gt3";

struct SkinSize {
    const char* name;
    int files;
    std::size_t bytes;
};

inline constexpr SkinSize kBig = {"big", 40, 25u << 20};
inline constexpr SkinSize kSmall = {"small", 5000, 4u << 10};

// Prints as the console reporter does and keeps each benchmark's median wall
// time, in seconds, by "name/args".
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            std::string key = run.run_name.function_name;
            if (!run.run_name.args.empty()) key += "/" + run.run_name.args;
            medians_[key] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }

    bool has(const std::string& key) const { return medians_.count(key) != 0; }
    double seconds(const std::string& key) const {
        const auto it = medians_.find(key);
        if (it == medians_.end()) throw std::runtime_error("no median for " + key);
        return it->second;
    }

private:
    std::map<std::string, double> medians_;
};

inline void printRatio(const char* what, double subject, double baseline, const char* baselineName) {
    std::printf("%-44s %10.3f ms vs %-8s %10.3f ms   ratio %.2f\n", what, subject * 1e3, baselineName, baseline * 1e3,
                subject / baseline);
}

// The ratio of two benchmarks' medians, when both ran (a filter may leave either out).
inline void printRatio(const MedianReporter& reporter, const char* what, const char* subject, const char* baseline,
                       const char* baselineName) {
    if (reporter.has(subject) && reporter.has(baseline))
        printRatio(what, reporter.seconds(subject), reporter.seconds(baseline), baselineName);
}

// A child run to its end: wall time from spawn to exit, and its peak resident
// size in KiB, which is this process's at the spawn where that is larger (the
// kernel counts the spawning process's pages too): only a child spawned from
// a process that holds little tells its own (see childPeakKb).
struct ChildRun {
    double seconds = 0;
    long peakKb = 0;
};

// Runs `argv` (found on PATH) and waits for it; throws when it fails.
inline ChildRun runChild(const std::vector<std::string>& argv,
                         fixtures::SpawnedProgram::Input input = fixtures::SpawnedProgram::Input::Inherited,
                         fixtures::SpawnedProgram::Output output = fixtures::SpawnedProgram::Output::Inherited) {
    fixtures::SpawnedProgram child(argv[0], argv, input, output);
    if (const int status = child.wait(); status != 0) {
        throw std::runtime_error(argv[0] + " failed with status " + std::to_string(status));
    }
    return {child.seconds(), child.peakKb()};
}

// Runs the import program as the main window runs its worker: standard input
// a pipe held open to its end (a closed input stops a worker), its records
// thrown away.
inline ChildRun runWorker(const std::vector<std::string>& argv) {
    return runChild(argv, fixtures::SpawnedProgram::Input::Pipe, fixtures::SpawnedProgram::Output::Discarded);
}

// This process's resident size (VmRSS) or its peak (VmHWM), in KiB.
inline long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    }
    return -1;
}
inline long peakResidentKb() { return statusKb("VmHWM:"); }
inline long residentKb() { return statusKb("VmRSS:"); }
// Sets this process's peak back to its resident size, so that peakResidentKb
// tells the peak of what follows.
inline void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5\n"; }

// Runs this program again with `args` (a child mode that writes its peak to
// the file named last) and reads the peak back, in KiB.
inline long childPeakKb(std::vector<std::string> args, const std::filesystem::path& peakFile) {
    args.insert(args.begin(), fixtures::runningProgram());
    args.push_back(peakFile.string());
    runChild(args);
    long kb = -1;
    std::ifstream(peakFile) >> kb;
    return kb;
}

inline void writePeak(const char* peakFile) { std::ofstream(peakFile) << peakResidentKb() << "\n"; }

// A run has no one to click OK: messages are counted, never shown.
class SilentDialogs : public feedback::Dialogs {
public:
    int shown = 0;
    void messageBox(const QString&) override { ++shown; }
    void errorReport(const QString&) override { ++shown; }
};

// The program's own application object on Qt's offscreen platform, with
// dialogs that never block: what every benchmark program runs in.
class QtProgram {
public:
    QtProgram(int& argc, char** argv) : app_(offscreen(argc), argv) { feedback::setDialogs(&dialogs_); }
    ~QtProgram() { feedback::setDialogs(nullptr); }
    QtProgram(const QtProgram&) = delete;
    QtProgram& operator=(const QtProgram&) = delete;

private:
    static int& offscreen(int& argc) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return argc;
    }

    app::Application app_;
    SilentDialogs dialogs_;
};

// A benchmark program's main: a failure is printed under the program's name
// and ends it with 1, after the stack (and the scratch data on it) has gone.
template <typename Body>
int guardedMain(const char* name, Body body) {
    try {
        return body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        return 1;
    }
}

// Bytes no file system or copy routine can shortcut (xorshift). With a mask,
// each 64-bit word keeps only the masked bits: 0x0f0f… gives data that
// deflates to about half, as real textures do.
inline std::string noise(std::size_t size, std::uint32_t seed, std::uint64_t mask = ~std::uint64_t{0}) {
    std::string bytes(size, '\0');
    std::uint64_t x = 0x9e3779b97f4a7c15ull ^ seed;
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        const std::uint64_t word = x & mask;
        std::memcpy(&bytes[i], &word, 8);
    }
    return bytes;
}

// The floor a folder listing is measured against: one readdir pass counting
// the visible folders, as a file manager's own listing does.
inline long bareReaddir(const char* folder) {
    long folders = 0;
    DIR* dir = opendir(folder);
    if (!dir) return -1;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_type == DT_DIR && entry->d_name[0] != '.') ++folders;
    }
    closedir(dir);
    return folders;
}

// Each of `sizes`, in milliseconds of real time, nine repetitions reported as aggregates.
template <std::size_t N>
void applySizes(benchmark::internal::Benchmark* b, const int (&sizes)[N]) {
    for (const int n : sizes) b->Arg(n);
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);
}

}  // namespace bench
