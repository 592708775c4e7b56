// The archive import against bsdtar (libarchive's own extractor) taking the
// same entries out of the same archives, both as processes: a zip of 40
// textures of 25 MB, stored and deflated; 200 small skin archives through one
// GlarvSkinImport call against a bsdtar per archive; one archive of 24,000
// one-file skins (placing each skin costs no listing of the car folder); the
// big zips again through the worker the main window starts; and the peak
// memory of the import and of the worker.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/import/import.h"
#include "tools/ArchiveWriter.h"

namespace fs = std::filesystem;
using fixtures::ArchiveFormat;

namespace {

using bench::kCar;
constexpr std::size_t kTextureBytes = 25u << 20;
constexpr int kSmallArchives = 200;
constexpr int kTinySkins = 24000;

fs::path root;
fs::path library() { return root / "library"; }
fs::path carFolder() { return library() / kCar; }
fs::path extracted() { return root / "bsdtar"; }
fs::path bigArchive(ArchiveFormat format, int textures) {
    return root /
           ("big-" + std::to_string(textures) + (format == ArchiveFormat::ZipStored ? "-stored.zip" : "-deflated.zip"));
}
fs::path smallArchive(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "skin_%03d.zip", i);
    return root / "small" / name;
}

// Texture-like bytes: stored, nothing to shortcut; deflated, about half their
// size, as real textures compress (16 values a byte).
std::string textureBytes(std::size_t size, std::uint32_t seed, bool compressible) {
    return bench::noise(size, seed, compressible ? 0x0f0f0f0f0f0f0f0full : ~std::uint64_t{0});
}

void makeBigArchive(ArchiveFormat format, int textures) {
    const std::string bytes = textureBytes(kTextureBytes, 7, format != ArchiveFormat::ZipStored);
    fixtures::ArchiveWriter writer(bigArchive(format, textures), format);
    writer.add({"car.ini", "[SKIN]\r\nNAME=Big\r\n"});
    char name[40];
    for (int i = 0; i < textures; ++i) {
        std::snprintf(name, sizeof name, "textures/tex_%02d.dds", i);
        writer.beginFile(name, bytes.size());
        writer.write(bytes.data(), bytes.size());
    }
    writer.close();
}

void makeSmallArchives() {
    fs::create_directories(root / "small");
    const std::string body = textureBytes(256 << 10, 1, true), number = textureBytes(64 << 10, 2, true);
    const std::string screen = textureBytes(40 << 10, 3, false);
    for (int i = 0; i < kSmallArchives; ++i) {
        fixtures::writeArchive(smallArchive(i), ArchiveFormat::ZipDeflated,
                               {{"car.ini", "[SKIN]\r\nNUMBER=" + std::to_string(i) + "\r\n"},
                                {"livery.ini", "[LIVERY]\r\n"},
                                {"screen.jpg", screen},
                                {"textures/body.dds", body},
                                {"textures/number.dds", number}});
    }
}

fs::path tinySkinsArchive() { return root / "tiny-skins.zip"; }

// A pack of many skins of one small file each, stored.
void makeTinySkinsArchive() {
    fixtures::ArchiveWriter writer(tinySkinsArchive(), ArchiveFormat::ZipStored);
    char name[40];
    for (int i = 0; i < kTinySkins; ++i) {
        std::snprintf(name, sizeof name, "pack/skin_%05d/car.ini", i);
        writer.add({name, "[SKIN]\r\n"});
    }
    writer.close();
}

// Every run starts from empty destinations with nothing left to write back.
void emptyDestinations() {
    for (const auto& folder : {carFolder(), extracted()}) {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    sync();
}

// The import program run as from a terminal, or as the worker the main
// window starts for a drop.
enum class Run { Terminal, Worker };

std::vector<std::string> importCommand(const std::vector<std::string>& archives, Run run) {
    std::vector<std::string> argv = {fixtures::importProgram(), "--library", library().string(), "--car", kCar};
    if (run == Run::Worker) argv.insert(argv.begin() + 1, "--worker");
    argv.push_back("--");
    argv.insert(argv.end(), archives.begin(), archives.end());
    return argv;
}

void BM_Import(benchmark::State& state, const std::vector<std::string>& archives, Run run) {
    const auto argv = importCommand(archives, run);
    for (auto _ : state) {
        emptyDestinations();
        state.SetIterationTime((run == Run::Worker ? bench::runWorker(argv) : bench::runChild(argv)).seconds);
    }
    std::size_t made = 0;
    for (const auto& entry : fs::directory_iterator(carFolder())) made += entry.is_directory();
    if (made != archives.size()) state.SkipWithError("the import did not make a skin per archive");
}

void BM_ImportTinySkins(benchmark::State& state) {
    const std::vector<std::string> argv = {fixtures::importProgram(),  "--library", library().string(), "--car", kCar,
                                           tinySkinsArchive().string()};
    for (auto _ : state) {
        emptyDestinations();
        state.SetIterationTime(bench::runChild(argv).seconds);
    }
    std::size_t made = 0;
    for (const auto& entry : fs::directory_iterator(carFolder())) made += entry.is_directory();
    if (made != static_cast<std::size_t>(kTinySkins)) state.SkipWithError("the import did not make every skin");
}

// bsdtar -x of each archive into a folder of its own, made beforehand.
void BM_Bsdtar(benchmark::State& state, const std::vector<std::string>& archives) {
    for (auto _ : state) {
        emptyDestinations();
        double seconds = 0;
        for (std::size_t i = 0; i < archives.size(); ++i) {
            const fs::path into = extracted() / std::to_string(i);
            fs::create_directories(into);
            seconds += bench::runChild({"bsdtar", "-x", "-f", archives[i], "-C", into.string()}).seconds;
        }
        state.SetIterationTime(seconds);
    }
}

std::vector<std::string> smallArchives() {
    std::vector<std::string> paths;
    for (int i = 0; i < kSmallArchives; ++i) paths.push_back(smallArchive(i).string());
    return paths;
}

void oneRunEach(benchmark::internal::Benchmark* b, int repetitions) {
    b->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true);
}

void registerBenchmarks() {
    for (const auto format : {ArchiveFormat::ZipStored, ArchiveFormat::ZipDeflated}) {
        const std::string kind = format == ArchiveFormat::ZipStored ? "Stored" : "Deflated";
        const std::vector<std::string> big = {bigArchive(format, 40).string()};
        oneRunEach(benchmark::RegisterBenchmark(("BM_ImportBig" + kind).c_str(), BM_Import, big, Run::Terminal), 5);
        oneRunEach(benchmark::RegisterBenchmark(("BM_WorkerBig" + kind).c_str(), BM_Import, big, Run::Worker), 5);
        oneRunEach(benchmark::RegisterBenchmark(("BM_BsdtarBig" + kind).c_str(), BM_Bsdtar, big), 5);
    }
    oneRunEach(benchmark::RegisterBenchmark("BM_Import200Small", BM_Import, smallArchives(), Run::Terminal), 5);
    oneRunEach(benchmark::RegisterBenchmark("BM_Bsdtar200Small", BM_Bsdtar, smallArchives()), 5);
    oneRunEach(benchmark::RegisterBenchmark("BM_ImportTinySkins", BM_ImportTinySkins), 3);
}

// Child modes: "--peak <root> <archive>|idle <peak file>" imports the archive
// (or nothing) and writes its peak; "--worker-peak <root> <archive> <peak
// file>" has the worker import it and writes the worker's peak.
int peakChild(char** argv) {
    root = argv[2];
    if (std::strcmp(argv[1], "--worker-peak") == 0) {
        std::ofstream(argv[4]) << bench::runWorker(importCommand({argv[3]}, Run::Worker)).peakKb << "\n";
        return 0;
    }
    if (std::strcmp(argv[3], "idle") != 0) {
        const auto result = core::importArchive(argv[3], library().string(), kCar, [](const std::string&) {});
        if (!result.whole) return 1;
    }
    bench::writePeak(argv[4]);
    return 0;
}

}  // namespace

int runAll(int argc, char** argv) {
    if (argc == 5 && (std::strcmp(argv[1], "--peak") == 0 || std::strcmp(argv[1], "--worker-peak") == 0)) {
        return peakChild(argv);
    }
    benchmark::Initialize(&argc, argv);

    auto scratch = std::make_unique<fixtures::ScratchFolder>("bench");
    root = scratch->path();
    fs::create_directories(carFolder());
    for (const auto format : {ArchiveFormat::ZipStored, ArchiveFormat::ZipDeflated}) {
        makeBigArchive(format, 40);
        makeBigArchive(format, 10);
    }
    makeSmallArchives();
    makeTinySkinsArchive();

    registerBenchmarks();
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nMedians, one run:\n");
    bench::printRatio(reporter, "import, zip stored, 40 x 25 MB", "BM_ImportBigStored", "BM_BsdtarBigStored", "bsdtar");
    bench::printRatio(reporter, "import, zip deflated, 40 x 25 MB", "BM_ImportBigDeflated", "BM_BsdtarBigDeflated",
                      "bsdtar");
    bench::printRatio(reporter, "the worker, zip stored, 40 x 25 MB", "BM_WorkerBigStored", "BM_BsdtarBigStored",
                      "bsdtar");
    bench::printRatio(reporter, "the worker, zip deflated, 40 x 25 MB", "BM_WorkerBigDeflated", "BM_BsdtarBigDeflated",
                      "bsdtar");
    bench::printRatio(reporter, "import, 200 small zips in one call", "BM_Import200Small", "BM_Bsdtar200Small",
                      "bsdtar");

    if (reporter.has("BM_ImportTinySkins")) {
        std::printf("import, one pack of 24,000 one-file skins      %10.3f ms (placing is linear: well under 10 s)\n",
                    reporter.seconds("BM_ImportTinySkins") * 1e3);
    }

    // Peak memory of the import alone, each in a process of its own, against
    // the same process importing nothing.
    const fs::path peakFile = root / "peak.txt";
    const long idle = bench::childPeakKb({"--peak", root.string(), "idle"}, peakFile);
    std::printf("peak memory of an import, above a process that imports nothing (%ld KiB):\n", idle);
    for (const auto format : {ArchiveFormat::ZipStored, ArchiveFormat::ZipDeflated}) {
        for (const int textures : {10, 40}) {
            emptyDestinations();
            const long kb =
                bench::childPeakKb({"--peak", root.string(), bigArchive(format, textures).string()}, peakFile);
            std::printf("  %-9s %2d x 25 MB: %+ld KiB\n", format == ArchiveFormat::ZipStored ? "stored" : "deflated",
                        textures, kb - idle);
        }
    }

    // The worker's own peak, as the window starts it, against the same worker
    // importing one small archive.
    emptyDestinations();
    fixtures::writeArchive(root / "one-small.zip", ArchiveFormat::ZipDeflated,
                           {{"car.ini", "[SKIN]\r\n"}, {"textures/body.dds", textureBytes(256 << 10, 1, true)}});
    const long small =
        bench::childPeakKb({"--worker-peak", root.string(), (root / "one-small.zip").string()}, peakFile);
    std::printf("peak memory of the worker process (on one small zip: %ld KiB):\n", small);
    for (const auto format : {ArchiveFormat::ZipStored, ArchiveFormat::ZipDeflated}) {
        emptyDestinations();
        const long kb = bench::childPeakKb({"--worker-peak", root.string(), bigArchive(format, 40).string()}, peakFile);
        std::printf("  %-9s 40 x 25 MB: %ld KiB (%+ld KiB)\n",
                    format == ArchiveFormat::ZipStored ? "stored" : "deflated", kb, kb - small);
    }

    if (chdir(fs::temp_directory_path().c_str()) != 0) return 1;
    scratch.reset();
    return 0;
}

int main(int argc, char** argv) {
    // Caught here so that the scratch data is removed on the way out.
    return bench::guardedMain("bench_import", [&] { return runAll(argc, argv); });
}
