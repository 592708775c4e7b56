// The main window's import through its worker process: the time from a drop
// to the worker's first line in the window (the worker started, its memory
// limited, its first archive begun), against QProcess starting and ending /bin/true; and
// the longest time the window's event loop doesn't answer while it imports a
// 1 GB archive (40 x 25 MB, stored), against the same loop left idle as long,
// with the window process's peak memory during that import.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "bench/BenchSupport.h"
#include "tools/ArchiveWriter.h"
#include "ui/uImport.h"
#include "ui/uMain.h"

namespace fs = std::filesystem;
using fixtures::ArchiveFormat;

namespace {

using bench::kBig;
using bench::kCar;

std::unique_ptr<TfMain> fMain;
fs::path root;
fs::path library() { return root / "library"; }
fs::path carFolder() { return library() / kCar; }
fs::path smallArchive() { return root / "small.zip"; }
fs::path bigArchive() { return root / "big.zip"; }

void makeArchives() {
    fixtures::writeArchive(smallArchive(), ArchiveFormat::ZipDeflated,
                           {{"car.ini", "[SKIN]\r\n"}, {"textures/body.dds", bench::noise(256 << 10, 1)}});
    const std::string bytes = bench::noise(kBig.bytes, 7);
    fixtures::ArchiveWriter writer(bigArchive(), ArchiveFormat::ZipStored);
    writer.add({"car.ini", "[SKIN]\r\nNAME=Big\r\n"});
    char name[40];
    for (int i = 0; i < kBig.files; ++i) {
        std::snprintf(name, sizeof name, "textures/tex_%02d.dds", i);
        writer.beginFile(name, bytes.size());
        writer.write(bytes.data(), bytes.size());
    }
    writer.close();
}

TfImport* importWindow() { return fMain->fImport.get(); }

// Every run starts from an empty car folder with nothing left to write back.
void emptyCarFolder() {
    fs::remove_all(carFolder());
    fs::create_directories(carFolder());
    sync();
}

// Lets the import end and closes its window, as the user would.
void finishImport() {
    while (importWindow()->working()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    importWindow()->Button1->click();
    QCoreApplication::processEvents();
}

// From the drop's import call to the worker's first line.
void BM_DropToWorker(benchmark::State& state) {
    for (auto _ : state) {
        emptyCarFolder();
        QElapsedTimer clock;
        clock.start();
        fMain->importArchives({smallArchive().string()});
        // Its first line, "Importing …", stays in the window to the end.
        while (importWindow()->ListBox1->count() == 0) QCoreApplication::processEvents();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) * 1e-9);
        finishImport();
    }
}

// The floor: QProcess starting a program that does nothing, to its end.
void BM_QProcessTrue(benchmark::State& state) {
    for (auto _ : state) {
        QProcess process;
        QElapsedTimer clock;
        clock.start();
        process.start(QStringLiteral("/bin/true"), {});
        process.waitForFinished();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) * 1e-9);
    }
}

// The longest gap between two turns of the event loop while `busy` holds,
// seen by a timer that asks for a turn every millisecond.
struct Stall {
    double longestMs = 0;
    double seconds = 0;
};

template <typename Busy>
Stall longestStall(Busy busy) {
    Stall stall;
    QElapsedTimer clock, run;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    qint64 last = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        stall.longestMs = std::max(stall.longestMs, static_cast<double>(now - last) * 1e-6);
        last = now;
    });
    clock.start();
    run.start();
    probe.start();
    while (busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    stall.seconds = static_cast<double>(run.nsecsElapsed()) * 1e-9;
    return stall;
}

void printStalls() {
    std::printf("event loop while the window imports 40 x 25 MB through its worker (target <= 50 ms):\n");
    for (int run = 0; run < 3; ++run) {
        emptyCarFolder();
        const long before = bench::residentKb();
        bench::resetPeakResident();
        fMain->importArchives({bigArchive().string()});
        const Stall importing = longestStall([] { return importWindow()->working(); });
        const long windowPeak = bench::peakResidentKb();
        const bool whole = fs::exists(carFolder() / "big" / "textures" / "tex_39.dds");
        finishImport();
        QElapsedTimer idle;
        idle.start();
        const auto idleFor = static_cast<qint64>(importing.seconds * 1e3);
        const Stall quiet = longestStall([&] { return idle.elapsed() < idleFor; });
        std::printf(
            "  run %d: import %.2f s%s, longest stall %6.2f ms vs idle loop %6.2f ms   ratio %.2f;"
            " window process peak %ld KiB (%+ld KiB over its %ld KiB before)\n",
            run + 1, importing.seconds, whole ? "" : " (NOT WHOLE)", importing.longestMs, quiet.longestMs,
            importing.longestMs / quiet.longestMs, windowPeak, windowPeak - before, before);
    }
}

}  // namespace

int runAll(int argc, char** argv) {
    bench::QtProgram program(argc, argv);
    benchmark::Initialize(&argc, argv);

    auto scratch = std::make_unique<fixtures::ScratchFolder>("bench");
    root = scratch->path();
    fs::create_directories(carFolder());
    makeArchives();
    if (chdir(library().c_str()) != 0) return 1;
    TfImport::useWorkerProgram(fixtures::importProgram());
    fMain = startup::createAndShowWindows();
    QCoreApplication::processEvents();
    fMain->ComboBox1->setCurrentIndex(fMain->ComboBox1->findText(QString::fromLatin1(kCar)));

    for (auto* b : {benchmark::RegisterBenchmark("BM_DropToWorker", BM_DropToWorker),
                    benchmark::RegisterBenchmark("BM_QProcessTrue", BM_QProcessTrue)}) {
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);
    }
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nMedians, one run:\n");
    bench::printRatio(reporter, "drop to the worker's first line (<= 30 ms)", "BM_DropToWorker", "BM_QProcessTrue",
                      "true");
    printStalls();

    fMain.reset();
    if (chdir(fs::temp_directory_path().c_str()) != 0) return 1;
    scratch.reset();
    return 0;
}

int main(int argc, char** argv) {
    // Caught here so that the scratch data is removed on the way out.
    return bench::guardedMain("bench_worker", [&] { return runAll(argc, argv); });
}
