// GlarvSkinImport [--car NAME | --guess-car] [--library DIR] ARCHIVE...: imports skin
// archives into the skin library from a terminal, or from archives dropped
// onto the program in Explorer. With --worker it is the main window's import
// process (core/import/worker.h): records of core/import/worker_protocol.h on standard
// output, and a closed standard input asks it to stop; it asks for the car
// of an archive naming none (or clearly another car's), except with
// --confirmed-car NAME, the car the player chose for it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/import/batch.h"
#include "core/import/worker.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/text.h"

namespace {

constexpr const char* kUsage =
    "Usage: GlarvSkinImport [--car NAME | --guess-car] [--library DIR] ARCHIVE...\n"
    "Imports skin archives (.zip, .7z, .rar) into the skin library: each skin in\n"
    "an archive becomes a skin folder in a car folder of the library.\n"
    "\n"
    "  --car NAME     the car folder that takes the skins, when an archive doesn't\n"
    "                 hold a folder named after a car folder of the library\n"
    "  --guess-car    instead of --car: each such archive goes to the car its file\n"
    "                 names clearly point to (the game's car folders, or the car's\n"
    "                 skins in the library); one that points to none is refused\n"
    "  --library DIR  the folder that holds the car folders (default: the working\n"
    "                 directory; on Windows the program's own folder)\n"
    "  --help         shows this text\n"
    "\n"
    "Without --car or --guess-car, an archive that names no car is refused, and its\n"
    "line names the car it looks like when its file names clearly point to one.\n"
    "\n"
    "Exit status: 0 when every archive was imported whole (or was already in the\n"
    "library), 1 otherwise, 2 for a wrong command line, 3 when stopped (Ctrl+C, a\n"
    "signal, or its output closed).\n";

// What the import process may take. An entry is streamed in 64 KiB blocks,
// so even a 1 GiB texture needs little: the 1 GB zips of 40 x 25 MB that
// bench/bench_import.cpp builds peak at 6 MiB resident, stored or deflated.
// What needs memory is a decoder's dictionary or model, held whole. Measured
// as the least address space under which the worker imports the archive: a
// zip, or a 7z of a small skin, 55 MiB; 7-Zip's ultra preset (-mx=9: a 256
// MiB LZMA2 dictionary) 333 MiB, its PPMd ultra (a 256 MiB model) 373 MiB, a
// 512 MiB dictionary 631 MiB. libarchive takes RAR 5 dictionaries of at most
// 64 MiB, RAR 4's at most 4 MiB (PPMd: 256 MiB). So 768 MiB holds every
// archive up to twice the ultra preset; a larger dictionary is refused ("too
// large"), and so is a header declaring millions of entries, at its
// allocation, before it can make a small machine swap.
constexpr std::uint64_t kMemoryLimit = 768ull << 20;

// Never more than half the machine's memory, which the player's other
// programs share.
std::uint64_t memoryLimit() {
    std::uint64_t machine = 0;
    if (platform::failed(platform::physicalMemory(machine))) return kMemoryLimit;
    return std::min(kMemoryLimit, machine / 2);
}

enum Exit { kWhole = 0, kPartial = 1, kWrongCommandLine = 2, kStopped = 3 };

struct Options {
    std::string car;
    std::string library;
    std::vector<platform::CommandLineArgument> archives;
    bool help = false;
    bool worker = false;
    bool guessCar = false;
    bool carConfirmed = false;  // the worker's car, as the player chose it
    std::string error;          // a wrong command line
};

Options parse(const std::vector<platform::CommandLineArgument>& arguments) {
    Options options;
    options.library = platform::defaultCommandLineLibrary();
    bool optionsEnded = false;
    const auto setValue = [&](const std::string& option, const platform::CommandLineArgument& value) {
        if (!value.representable) {
            options.error = core::notRepresentableLine(value.text);
            return false;
        }
        (option == "--car" ? options.car : options.library) = value.text;
        return true;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        const std::string& text = argument.text;
        if (optionsEnded || text.empty() || text[0] != '-' || text == "-") {
            options.archives.push_back(argument);
            continue;
        }
        const auto equals = text.find('=');
        const std::string option = text.substr(0, equals);
        if (text == "--") {
            optionsEnded = true;
        } else if (text == "--help" || text == "-h") {
            options.help = true;
        } else if (text == "--guess-car") {
            options.guessCar = true;
        } else if (text == "--worker") {
            options.worker = true;
        } else if ((option == "--car" || option == "--library") && equals != std::string::npos) {
            // The argument's own flag covers the value after "=" too.
            if (!setValue(option, {text.substr(equals + 1), argument.representable})) return options;
        } else if (text == "--car" || text == "--library" || text == "--confirmed-car") {
            if (i + 1 == arguments.size()) {
                options.error = text + " needs a value";
                return options;
            }
            options.carConfirmed = options.carConfirmed || text == "--confirmed-car";
            if (!setValue(text == "--library" ? text : "--car", arguments[++i])) return options;
        } else {
            options.error = "unknown option " + core::shownName(text);
            return options;
        }
    }
    if (options.archives.empty() && !options.help) options.error = "no archive given";
    if (options.guessCar && !options.car.empty()) options.error = "--car and --guess-car exclude each other";
    return options;
}

// Stops at the next block once asked: by a signal or the console, by the
// output's reader going away, or (a worker) by the window closing its input.
std::atomic<bool> outputClosed{false};
std::atomic<bool> inputClosed{false};

bool stopRequested() {
    if (!outputClosed && platform::standardOutputClosed()) outputClosed = true;
    return platform::interruptionRequested() || outputClosed || inputClosed;
}

bool writeOut(const std::string& text) {
    if (outputClosed) return false;
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        outputClosed = true;
        return false;
    }
    return true;
}

// One line on standard error, rewritten in place, while it is a terminal.
class ProgressLine {
public:
    ProgressLine() : shown_(platform::standardErrorIsTerminal()) {}

    void setArchive(const std::string& path) { name_ = platform::lastNameOf(path); }

    void show(std::uint64_t done, std::uint64_t total) {
        if (!shown_ || name_.empty()) return;
        const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
        if (percent == percent_ && visible_) return;
        percent_ = percent;
        std::string text(1, '\r');
        text += std::to_string(percent);
        text += "% ";
        text += name_.size() > 60 ? name_.substr(0, 57) + "..." : name_;
        width_ = std::max(width_, text.size());
        text.resize(width_, ' ');
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
        visible_ = true;
    }

    // Before a line on standard output, which may be the same terminal.
    void clear() {
        if (!visible_) return;
        std::string blank(width_ + 1, ' ');
        blank.front() = blank.back() = '\r';
        std::fputs(blank.c_str(), stderr);
        std::fflush(stderr);
        visible_ = false;
    }

private:
    bool shown_;
    bool visible_ = false;
    int percent_ = -1;
    std::size_t width_ = 0;
    std::string name_;
};

// An archive refused for want of a car: the terminal names the option that gives one.
std::string whichCarLine(const std::string& archivePath, bool guessed, const std::string& likely) {
    const std::string archive = core::shownName(platform::lastNameOf(archivePath));
    if (!likely.empty()) {
        const std::string car = core::shownName(likely);
        return core::errorLine(archive, "which car? it looks like " + car + ": --car " + car);
    }
    if (guessed) return core::errorLine(archive, "which car? its files match no car clearly: --car NAME");
    return core::errorLine(archive, "which car? Pass --car NAME, the name of its car folder");
}

std::vector<core::BatchArchive> batchOf(const Options& options) {
    std::vector<core::BatchArchive> archives;
    for (const auto& archive : options.archives) archives.push_back({archive.text, archive.representable});
    return archives;
}

int runInTerminal(const Options& options) {
    ProgressLine progress;
    core::BatchHooks hooks;
    hooks.line = [&](const std::string& line) {
        progress.clear();
        writeOut(line + "\n");
    };
    hooks.starting = [&](std::size_t index) {
        progress.clear();
        writeOut(core::importingLine(options.archives[index].text, index + 1, options.archives.size()) + "\n");
        progress.setArchive(options.archives[index].text);
    };
    hooks.carRule = options.guessCar ? core::CarRule::Guessed : core::CarRule::Given;
    hooks.needsCar = [&](std::size_t index, const std::string& likely) {
        progress.clear();
        writeOut(whichCarLine(options.archives[index].text, options.guessCar, likely) + "\n");
    };
    hooks.progress = [&](std::uint64_t done, std::uint64_t total) { progress.show(done, total); };
    hooks.stopRequested = stopRequested;
    const auto batch = core::importBatch(batchOf(options), options.library, options.car, hooks);
    progress.clear();
    if (batch.stopped || stopRequested()) return kStopped;
    return batch.allWhole ? kWhole : kPartial;
}

// A stop the import can't hear: libarchive may read a hostile header for
// seconds without calling back (a 7z of a few KB declaring millions of
// entries), and the window ends a worker that hasn't stopped after 3 s. Once
// asked, a worker still reading headers after this long answers for the
// import and ends itself: nothing of that archive is on disk yet, and the
// skins before it are whole.
constexpr auto kStopUnheardFor = std::chrono::milliseconds(1000);

struct WorkerState {
    std::mutex mutex;
    bool readingHeaders = false;
    std::string archive;  // the one begun last, by its path
};

int runAsWorker(const Options& options) {
    using core::worker::BatchEnd;
    // Never destroyed: the input's thread may still hold it as the process ends.
    static WorkerState& state = *new WorkerState;
    // The window closes our input to ask us to stop, or goes away.
    std::thread([] {
        while (std::fgetc(stdin) != EOF) {
        }
        inputClosed = true;
        std::this_thread::sleep_for(kStopUnheardFor);
        // Held to the end: the import can't leave the headers meanwhile.
        state.mutex.lock();
        if (!state.readingHeaders) {
            state.mutex.unlock();
            return;
        }
        const std::string archive = core::shownName(platform::lastNameOf(state.archive));
        writeOut(core::worker::encode(core::worker::LineRecord{.text = "Cancelled " + archive}));
        writeOut(core::worker::encode(core::worker::EndRecord{.end = BatchEnd::Cancelled}));
        std::_Exit(kStopped);
    }).detach();
    const auto send = [&](const core::worker::Record& record) {
        const auto* begun = std::get_if<core::worker::ArchiveRecord>(&record);
        if (begun && begun->index < options.archives.size()) {
            const std::lock_guard lock(state.mutex);
            state.archive = options.archives[begun->index].text;
        }
        writeOut(core::worker::encode(record));
    };
    const auto readingHeaders = [](bool reading) {
        const std::lock_guard lock(state.mutex);
        state.readingHeaders = reading;
    };
    const BatchEnd end =
        core::worker::runBatch(batchOf(options), options.library, options.car,
                               {.send = send,
                                .stopRequested = stopRequested,
                                .carRule = options.carConfirmed ? core::CarRule::Given : core::CarRule::Asked,
                                .readingHeaders = readingHeaders});
    if (end == BatchEnd::Cancelled) return kStopped;
    return end == BatchEnd::Whole ? kWhole : kPartial;
}

int run(const std::vector<platform::CommandLineArgument>& arguments) {
    const Options options = parse(arguments);
    if (options.help) {
        std::fputs(kUsage, stdout);
        return kWhole;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "GlarvSkinImport: %s\n\n%s", options.error.c_str(), kUsage);
        return kWrongCommandLine;
    }
    platform::catchInterruptions();
    // Before any archive is opened; a system that refuses leaves the import
    // as it was, unlimited.
    (void)platform::limitMemory(memoryLimit());
    const int status = options.worker ? runAsWorker(options) : runInTerminal(options);
    platform::interruptionHandled();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    platform::showNarrowTextOnConsole();
    std::vector<platform::CommandLineArgument> arguments;
    // A command line the system can't split (out of memory) counts as an
    // empty one: "no archive given".
    (void)platform::commandLineArguments(argc, argv, arguments);
    const int status = run(arguments);
    // Started by a drop or a double click, the console window closes with
    // the program: keep it until the user has read the lines.
    if (status != kStopped && platform::ownsConsoleAlone()) {
        std::fputs("Press Enter to close this window.", stdout);
        std::fflush(stdout);
        std::getchar();
    }
    return status;
}
