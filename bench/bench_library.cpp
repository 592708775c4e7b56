// The car list fill (the main window's show handler) and the skin list fill
// (the car list's select handler) for 1,000 and 10,000 folders, against a
// bare opendir/readdir loop over the same folder.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "ui/skin_list_box.h"
#include "ui/feedback.h"
#include "core/shared/settings.h"
#include "app/startup.h"
#include "ui/uMain.h"

namespace fs = std::filesystem;

namespace {

// The program's main window, as main() holds it.
std::unique_ptr<TfMain> fMain;

// The summary in runAll relies on there being two sizes with the smaller first: it loops over both
// and divides the second's time per entry by the first's.
constexpr int kSizes[] = {1000, 10000};

std::unique_ptr<fixtures::ScratchFolder> scratch;

// lib<N>: N car folders, and in the first of them N skin folders.
fs::path libraryOf(int n) { return scratch->path() / ("lib" + std::to_string(n)); }
// Must equal what numbered("car_%05d_works", 0) gives in makeLibraries, or carOf names a folder
// that is never created.
const char* kFirstCar = "car_00000_works";
fs::path carOf(int n) { return libraryOf(n) / kFirstCar; }

char nameBuffer[64];
// The result points into the one shared buffer and is overwritten by the next call, so use it
// before calling again; 7 with "car_%05d_works" gives car_00007_works.
const char* numbered(const char* format, int i) {
    std::snprintf(nameBuffer, sizeof nameBuffer, format, i);
    return nameBuffer;
}

void makeLibraries() {
    for (const int n : kSizes) {
        fs::create_directories(libraryOf(n));
        for (int i = 0; i < n; ++i) fs::create_directory(libraryOf(n) / numbered("car_%05d_works", i));
        // create_directory makes no missing parents, so this loop must follow the one that creates
        // car 0.
        for (int i = 0; i < n; ++i) fs::create_directory(carOf(n) / numbered("skin_%05d_livery", i));
        core::saveSettings(core::GameDirRecord{}, (libraryOf(n) / core::kSettingsFile).string());
    }
}

// The list handlers are given no path: the working directory chooses the library they fill from,
// so each fill benchmark enters its own first.
void enter(const fs::path& folder) {
    if (chdir(folder.c_str()) != 0) std::abort();
}

void BM_ReaddirCars(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string folder = libraryOf(n).string();
    for (auto _ : state) benchmark::DoNotOptimize(bench::bareReaddir(folder.c_str()));
}

void BM_ReaddirSkins(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string folder = carOf(n).string();
    for (auto _ : state) benchmark::DoNotOptimize(bench::bareReaddir(folder.c_str()));
}

void BM_CarListFill(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    enter(libraryOf(n));
    for (auto _ : state) {
        state.PauseTiming();
        // Emptied outside the timing, so that each run measures a fill from nothing and not the
        // removal of the previous entries.
        fMain->ComboBox1->clear();
        state.ResumeTiming();
        fMain->FormShow(fMain.get());
    }
    if (fMain->ComboBox1->count() != n) state.SkipWithError("car list has the wrong size");
}

void BM_SkinListFill(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    enter(libraryOf(n));
    // An earlier benchmark may have left another library's cars in the list, so it is refilled
    // here; findText needs the first car to be present.
    fMain->ComboBox1->clear();
    fMain->FormShow(fMain.get());
    fMain->ComboBox1->setCurrentIndex(fMain->ComboBox1->findText(QString::fromLatin1(kFirstCar)));
    for (auto _ : state) {
        // The first choice of a car fills an empty list.
        state.PauseTiming();
        fMain->ListBox1->clear();
        state.ResumeTiming();
        fMain->ComboBox1Select(fMain->ComboBox1);
    }
    if (fMain->ListBox1->count() != n) state.SkipWithError("skin list has the wrong size");
}

void sizes(benchmark::internal::Benchmark* b) { bench::applySizes(b, kSizes); }

// Registered during static initialisation, before scratch and fMain are set; the bodies run later,
// from RunSpecifiedBenchmarks in runAll.
BENCHMARK(BM_ReaddirCars)->Apply(sizes);
BENCHMARK(BM_CarListFill)->Apply(sizes);
BENCHMARK(BM_ReaddirSkins)->Apply(sizes);
BENCHMARK(BM_SkinListFill)->Apply(sizes);

}  // namespace

int runAll(int argc, char** argv) {
    bench::QtProgram program(argc, argv);
    benchmark::Initialize(&argc, argv);

    scratch = std::make_unique<fixtures::ScratchFolder>("bench");
    makeLibraries();
    // The program's own start-up, in the smaller library.
    enter(libraryOf(kSizes[0]));
    fMain = startup::createAndShowWindows();
    // Handles the events left pending by showing the windows, so that they don't fall into the
    // first measurement.
    QCoreApplication::processEvents();

    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nMedians, one run:\n");
    // Rows are car list and skin list, columns follow kSizes; zero means that size was not
    // measured.
    double perEntry[2][2] = {};
    for (int i = 0; i < 2; ++i) {
        const int n = kSizes[i];
        std::string arg = "/";
        arg += std::to_string(n);
        // A command-line filter can leave benchmarks out, so a size is reported when all four of
        // its results exist.
        if (!reporter.has("BM_CarListFill" + arg) || !reporter.has("BM_SkinListFill" + arg) ||
            !reporter.has("BM_ReaddirCars" + arg) || !reporter.has("BM_ReaddirSkins" + arg)) {
            continue;
        }
        const double cars = reporter.seconds("BM_CarListFill" + arg);
        const double skins = reporter.seconds("BM_SkinListFill" + arg);
        const std::string carLabel = "car list fill, " + std::to_string(n) + " folders";
        const std::string skinLabel = "skin list fill, " + std::to_string(n) + " folders";
        bench::printRatio(carLabel.c_str(), cars, reporter.seconds("BM_ReaddirCars" + arg), "readdir");
        bench::printRatio(skinLabel.c_str(), skins, reporter.seconds("BM_ReaddirSkins" + arg), "readdir");
        // For example, 2 ms for 1,000 folders is 2 us each and 30 ms for 10,000 is 3 us, printed
        // below as 1.50.
        perEntry[0][i] = cars / n;
        perEntry[1][i] = skins / n;
    }
    // Testing the car row is enough, since both rows of a column are filled together.
    if (perEntry[0][0] > 0 && perEntry[0][1] > 0) {
        std::printf("time per entry, 10,000 vs 1,000 folders: car list %.2f, skin list %.2f (1.00: no growth)\n",
                    perEntry[0][1] / perEntry[0][0], perEntry[1][1] / perEntry[1][0]);
    }

    // The window is a global and would outlive the local QtProgram, so it is destroyed here while
    // Qt is still up. The process then leaves the scratch folder before that is removed.
    fMain.reset();
    enter(fs::temp_directory_path());
    scratch.reset();
    return 0;
}

int main(int argc, char** argv) {
    // Caught here so that the scratch data is removed on the way out.
    return bench::guardedMain("bench_library", [&] { return runAll(argc, argv); });
}
