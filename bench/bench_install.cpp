// Installing a skin of 40 files of 25 MB and one of 5,000 files of 4 KB,
// against cp of the same files to the same destination, as a process; the
// peak memory of an install as its files grow; and the status window taking
// 1,000 and 5,000 lines.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QListWidget>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "ui/skin_list_box.h"
#include "ui/feedback.h"
#include "core/install/installer.h"
#include "core/shared/settings.h"
#include "app/startup.h"
#include "ui/uMain.h"
#include "ui/uStatus.h"

namespace fs = std::filesystem;

namespace {

// The program's main window, as main() holds it.
std::unique_ptr<TfMain> fMain;

using bench::kBig;
using bench::kCar;
using bench::kSmall;
using bench::SkinSize;
// Only for the memory figure: as many files as the big one, 25 times smaller.
constexpr SkinSize kMid = {"mid", 40, 1u << 20};

fs::path root;
fs::path library() { return root / "library"; }
fs::path game() { return root / "game"; }
fs::path sourceTextures(const SkinSize& skin) { return library() / kCar / skin.name / "textures"; }
fs::path destinationTextures() { return game() / "Cars" / kCar / "textures"; }

void makeSkin(const SkinSize& skin) {
    fs::create_directories(sourceTextures(skin));
    const std::string content = bench::noise(skin.bytes, static_cast<std::uint32_t>(skin.files));
    char name[32];
    for (int i = 0; i < skin.files; ++i) {
        std::snprintf(name, sizeof name, "tex_%04d.dds", i);
        std::ofstream(sourceTextures(skin) / name, std::ios::binary)
            .write(content.data(), static_cast<std::streamsize>(content.size()));
    }
}

void makeLibrary() {
    makeSkin(kBig);
    makeSkin(kSmall);
    makeSkin(kMid);
    fs::create_directories(destinationTextures());
    core::GameDirRecord record;
    record.assign(game().string());
    core::saveSettings(record, (library() / core::kSettingsFile).string());
}

// Every run starts from an empty destination with nothing left to write back.
void emptyDestination() {
    for (const auto& entry : fs::directory_iterator(destinationTextures())) fs::remove(entry.path());
    sync();
}

std::vector<std::string> cpCommand(const SkinSize& skin) {
    // What the shell makes of cp src/* dst/.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(sourceTextures(skin))) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    std::vector<std::string> argv = {"cp"};
    argv.insert(argv.end(), files.begin(), files.end());
    argv.push_back(destinationTextures().string() + "/");
    return argv;
}

void install(const SkinSize& skin, std::vector<std::string>& lines) {
    core::installSkin(game().string(), kCar, skin.name, [&](const std::string& line) { lines.push_back(line); });
}

void BM_Install(benchmark::State& state, const SkinSize& skin) {
    emptyDestination();
    std::vector<std::string> lines;
    for (auto _ : state) install(skin, lines);
    if (lines.size() != static_cast<std::size_t>(skin.files) ||
        std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Copied ", 0) != 0; })) {
        state.SkipWithError("the install did not copy every file");
    }
}

void BM_Cp(benchmark::State& state, const SkinSize& skin) {
    const auto argv = cpCommand(skin);
    emptyDestination();
    for (auto _ : state) state.SetIterationTime(bench::runChild(argv).seconds);
}

// The menu command as the user runs it: the status window shown and filled
// with a line per file, then drawn.
void BM_CopySkinClick(benchmark::State& state, const SkinSize& skin) {
    fMain->ListBox1->selectRow(fMain->ListBox1->rowOf(QString::fromLatin1(skin.name)));
    emptyDestination();
    for (auto _ : state) {
        fMain->CopySkin1Click(fMain->CopySkin1);
        QCoreApplication::processEvents();
    }
    if (fMain->fStatus->ListBox1->count() != skin.files) state.SkipWithError("the status window lacks lines");
}

void BM_StatusLines(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<std::string> lines;
    char name[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(name, sizeof name, "tex_%04d.dds", i);
        lines.push_back(std::string("Copied ") + name);
    }
    fMain->fStatus->showStatus();
    for (auto _ : state) {
        state.PauseTiming();
        fMain->fStatus->ListBox1->clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        for (const auto& line : lines) fMain->fStatus->addLine(line);
        QCoreApplication::processEvents();
    }
}

void oneRunEach(benchmark::internal::Benchmark* b, int repetitions) {
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repetitions)->ReportAggregatesOnly(true);
}

void registerBenchmarks() {
    oneRunEach(benchmark::RegisterBenchmark("BM_InstallBig", BM_Install, kBig)->UseRealTime(), 5);
    oneRunEach(benchmark::RegisterBenchmark("BM_CpBig", BM_Cp, kBig)->UseManualTime(), 5);
    oneRunEach(benchmark::RegisterBenchmark("BM_InstallSmall", BM_Install, kSmall)->UseRealTime(), 9);
    oneRunEach(benchmark::RegisterBenchmark("BM_CpSmall", BM_Cp, kSmall)->UseManualTime(), 9);
    oneRunEach(benchmark::RegisterBenchmark("BM_CopySkinClickSmall", BM_CopySkinClick, kSmall)->UseRealTime(), 9);
    benchmark::RegisterBenchmark("BM_StatusLines", BM_StatusLines)
        ->Arg(1000)
        ->Arg(5000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(9)
        ->ReportAggregatesOnly(true);
}

// Child mode: "--peak <root> <skin>|idle <peak file>" installs the skin
// (or nothing) and writes its peak.
int peakChild(char** argv) {
    root = argv[2];
    if (chdir(library().c_str()) != 0) return 1;
    std::vector<std::string> lines;
    for (const SkinSize* skin : {&kBig, &kMid, &kSmall}) {
        if (std::strcmp(argv[3], skin->name) == 0) install(*skin, lines);
    }
    bench::writePeak(argv[4]);
    return 0;
}

}  // namespace

int runAll(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--peak") == 0) return peakChild(argv);

    bench::QtProgram program(argc, argv);
    benchmark::Initialize(&argc, argv);

    auto scratch = std::make_unique<fixtures::ScratchFolder>("bench");
    root = scratch->path();
    makeLibrary();
    if (chdir(library().c_str()) != 0) return 1;
    fMain = startup::createAndShowWindows();
    QCoreApplication::processEvents();
    fMain->ComboBox1->setCurrentIndex(fMain->ComboBox1->findText(QString::fromLatin1(kCar)));
    fMain->ComboBox1Select(fMain->ComboBox1);

    registerBenchmarks();
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nMedians, one run:\n");
    bench::printRatio(reporter, "install, 40 files x 25 MB", "BM_InstallBig", "BM_CpBig", "cp");
    bench::printRatio(reporter, "install, 5,000 files x 4 KB", "BM_InstallSmall", "BM_CpSmall", "cp");
    bench::printRatio(reporter, "install menu command + status, 5,000 files", "BM_CopySkinClickSmall", "BM_CpSmall",
                      "cp");
    if (reporter.has("BM_StatusLines/1000") && reporter.has("BM_StatusLines/5000")) {
        const double per1000 = reporter.seconds("BM_StatusLines/1000") / 1000;
        const double per5000 = reporter.seconds("BM_StatusLines/5000") / 5000;
        std::printf("status window, time per line: %.2f us at 1,000 lines, %.2f us at 5,000   ratio %.2f\n",
                    per1000 * 1e6, per5000 * 1e6, per5000 / per1000);
    }

    // Peak memory of the install alone, each in a process of its own, against
    // the same process installing nothing.
    const fs::path peakFile = root / "peak.txt";
    const long idle = bench::childPeakKb({"--peak", root.string(), "idle"}, peakFile);
    std::printf("peak memory of an install, above a process that installs nothing (%ld KiB):\n", idle);
    for (const SkinSize* skin : {&kMid, &kBig, &kSmall}) {
        emptyDestination();
        const long kb = bench::childPeakKb({"--peak", root.string(), skin->name}, peakFile);
        std::printf("  %5d files x %8zu bytes: %+ld KiB\n", skin->files, skin->bytes, kb - idle);
    }

    fMain.reset();
    if (chdir(fs::temp_directory_path().c_str()) != 0) return 1;
    scratch.reset();
    return 0;
}

int main(int argc, char** argv) {
    // Caught here so that the scratch data is removed on the way out.
    return bench::guardedMain("bench_install", [&] { return runAll(argc, argv); });
}
