// The preview of a 4096 x 4096 JPEG, from the click on a skin (the skin
// list's handler g) to the end of the preview's first draw, against
// libjpeg-turbo's djpeg decoding the same file to /dev/null as a process.
// Also the peak memory of the preview, measured in a child process.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "tools/JpegWriter.h"
#include "ui/picture_control.h"
#include "ui/skin_list_box.h"
#include "ui/feedback.h"
#include "core/shared/settings.h"
#include "app/startup.h"
#include "ui/uMain.h"

namespace fs = std::filesystem;

namespace {

// The program's main window, as main() holds it.
std::unique_ptr<TfMain> fMain;

constexpr int kSide = 4096;
using bench::kCar;
const char* kSkin = "big_preview";

fs::path libraryRoot;

fs::path picturePath() { return libraryRoot / kCar / kSkin / "screen.jpg"; }

// A photo-like picture: gradients, rings and some grain, so that the decoder
// has real work in every block.
std::string makeBigJpeg() {
    fixtures::JpegOptions options;
    options.width = kSide;
    options.height = kSide;
    options.quality = 90;
    return fixtures::makeJpeg(options, [](int x, int y) -> std::uint32_t {
        std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        const int grain = static_cast<int>(h >> 28) - 8;
        const int dx = x - kSide / 2;
        const int dy = y - kSide / 3;
        const int ring = ((dx * dx + dy * dy) / 9000) % 2 ? 40 : 0;
        auto clamp = [](int v) { return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
        const int r = x * 200 / kSide + ring + grain;
        const int g = y * 180 / kSide + grain;
        const int b = 255 - (x + y) * 120 / (2 * kSide) - ring + grain;
        return clamp(r) << 16 | clamp(g) << 8 | clamp(b);
    });
}

void makeLibrary() {
    fs::create_directories(picturePath().parent_path());
    const std::string jpeg = makeBigJpeg();
    std::ofstream(picturePath(), std::ios::binary).write(jpeg.data(), static_cast<std::streamsize>(jpeg.size()));
    core::saveSettings(core::GameDirRecord{}, (libraryRoot / core::kSettingsFile).string());
}

// Starts the program's windows in the library and picks the car and the skin
// the way the user's clicks leave them.
void openWindowsAndChooseSkin() {
    if (chdir(libraryRoot.c_str()) != 0) std::abort();
    fMain = startup::createAndShowWindows();
    QCoreApplication::processEvents();
    fMain->ComboBox1->setCurrentIndex(fMain->ComboBox1->findText(QString::fromLatin1(kCar)));
    fMain->ComboBox1Select(fMain->ComboBox1);
    fMain->ListBox1->selectRow(fMain->ListBox1->rowOf(QString::fromLatin1(kSkin)));
}

// The click and the first draw, as the user waits for them.
bool clickAndDraw() {
    fMain->g(fMain->ListBox1);
    fMain->Image1->repaint();
    const core::Picture* picture = fMain->Image1->picture();
    return picture && picture->decodeAttempted() && picture->decodedRows() == kSide;
}

void BM_PreviewClickToFirstDraw(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        fMain->Image1->setPicture(nullptr);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        if (!clickAndDraw()) {
            state.SkipWithError("the preview was not drawn");
            break;
        }
    }
}

void BM_Djpeg(benchmark::State& state) {
    const std::vector<std::string> argv = {"djpeg", "-outfile", "/dev/null", picturePath().string()};
    for (auto _ : state) {
        const double seconds = bench::runChild(argv).seconds;
        state.SetIterationTime(seconds);
    }
}

BENCHMARK(BM_Djpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_PreviewClickToFirstDraw)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Child mode: "--peak <library> preview|idle <peak file>" opens the windows
// in the library, then draws the preview or doesn't, and writes its peak.
int peakChild(int argc, char** argv) {
    libraryRoot = argv[2];
    const bool preview = std::strcmp(argv[3], "preview") == 0;
    bench::QtProgram program(argc, argv);
    openWindowsAndChooseSkin();
    const bool ok = !preview || clickAndDraw();
    bench::writePeak(argv[4]);
    fMain.reset();
    return ok ? 0 : 1;
}

}  // namespace

int runAll(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--peak") == 0) return peakChild(argc, argv);

    bench::QtProgram program(argc, argv);
    benchmark::Initialize(&argc, argv);

    auto scratch = std::make_unique<fixtures::ScratchFolder>("bench");
    libraryRoot = scratch->path();
    makeLibrary();
    openWindowsAndChooseSkin();

    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nMedians, one run:\n");
    if (reporter.has("BM_PreviewClickToFirstDraw") && reporter.has("BM_Djpeg")) {
        bench::printRatio("preview 4096 x 4096, click to first draw", reporter.seconds("BM_PreviewClickToFirstDraw"),
                          reporter.seconds("BM_Djpeg"), "djpeg");
    }

    // Peak memory: the same start-up with and without the preview, each in a
    // process of its own, so the difference is the preview's.
    const auto fileSize = static_cast<double>(fs::file_size(picturePath()));
    const double decoded = double(kSide) * kSide * 4;
    const fs::path peakFile = libraryRoot / "peak.txt";
    const long idleKb = bench::childPeakKb({"--peak", libraryRoot.string(), "idle"}, peakFile);
    const long shownKb = bench::childPeakKb({"--peak", libraryRoot.string(), "preview"}, peakFile);
    const double mib = 1024.0 * 1024.0;
    const double previewPeak = double(shownKb - idleKb) * 1024.0;
    std::printf("peak memory of the preview: %.1f MiB (process peak %.1f MiB with it, %.1f MiB without)\n",
                previewPeak / mib, shownKb / 1024.0, idleKb / 1024.0);
    std::printf("  against decoded picture + file: %.1f MiB + %.1f MiB = %.1f MiB   ratio %.2f\n", decoded / mib,
                fileSize / mib, (decoded + fileSize) / mib, previewPeak / (decoded + fileSize));

    fMain.reset();
    if (chdir(fs::temp_directory_path().c_str()) != 0) std::abort();
    scratch.reset();
    return 0;
}

int main(int argc, char** argv) {
    // Caught here so that the scratch data is removed on the way out.
    return bench::guardedMain("bench_preview", [&] { return runAll(argc, argv); });
}
