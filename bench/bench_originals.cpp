// What keeping the game's own files costs an install, against the install
// without keeping (the walk and one replaceFile per file, as it was before)
// in the same run, and against cp:
//   - a first install of 40 x 25 MB over the game's own files, keeping all 40,
//     with the library on the game's volume (hard links) and on another one
//     (copies; against cp of the skin's files);
//   - the same with the game on another volume than the library on the disk:
//     the kept copies wait for the disk before the game's files are replaced,
//     against the same keeping by copies that don't wait;
//   - installs that keep nothing (every destination the tool's own), of
//     40 x 25 MB and of 5,000 x 4 KB;
//   - an install after a game update of every texture of 40 x 25 MB: each is
//     the game's again, and kept beside the one kept before.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/install/installer.h"
#include "platform/fs.h"

namespace fs = std::filesystem;

namespace {

using bench::kBig;
using bench::kCar;
using bench::kSmall;
using bench::SkinSize;

// A library and a game beside it on one volume, and a second library on
// another volume (/dev/shm) when there is one.
fs::path game;
fs::path gameOnAnotherVolume;
fs::path sameVolumeLibrary;
fs::path otherVolumeLibrary;

fs::path gameTextures() { return game / "Cars" / kCar / "textures"; }

void writeSkin(const fs::path& library, const SkinSize& skin, std::uint32_t seed) {
    const fs::path folder = library / kCar / skin.name / "textures";
    fs::create_directories(folder);
    const std::string content = bench::noise(skin.bytes, seed);
    char name[32];
    for (int i = 0; i < skin.files; ++i) {
        std::snprintf(name, sizeof name, "tex_%04d.dds", i);
        std::ofstream(folder / name, std::ios::binary)
            .write(content.data(), static_cast<std::streamsize>(content.size()));
    }
}

// The game's own files of the big skin's names, fresh, with nothing kept and no record.
std::string gameOriginal;
void resetGame(const fs::path& library) {
    std::error_code ec;
    fs::remove_all(game / "Cars", ec);
    fs::create_directories(gameTextures());
    char name[32];
    for (int i = 0; i < kBig.files; ++i) {
        std::snprintf(name, sizeof name, "tex_%04d.dds", i);
        std::ofstream(gameTextures() / name, std::ios::binary)
            .write(gameOriginal.data(), static_cast<std::streamsize>(gameOriginal.size()));
    }
    fs::remove_all(library / kCar / "Original", ec);
    fs::remove(library / kCar / ".glarv-installed", ec);
    sync();
}

void enter(const fs::path& library) {
    if (chdir(library.c_str()) != 0) throw std::runtime_error("cannot enter " + library.string());
}

// The install as it was before it kept anything: the destination folder's
// names looked up once (for names in another case), then each file of the
// two passes' walks replaced through platform::replaceFile.
int installWithoutKeeping(const SkinSize& skin) {
    using platform::join;
    int copied = 0;
    const std::string skinFolder = join(kCar, skin.name);
    const std::string gameCar = (game / "Cars" / kCar).string();
    const std::pair<std::string, std::string> passes[] = {{skinFolder, gameCar},
                                                          {join(skinFolder, "textures"), join(gameCar, "textures")}};
    const char* patterns[] = {"*.ini", "*.dds"};
    for (int pass = 0; pass < 2; ++pass) {
        const auto& [from, to] = passes[pass];
        // As the install does: a folder that can't be read lists nothing.
        std::vector<platform::DirEntry> names, entries;
        (void)platform::walk(to, "*", platform::Mask::AnyFile, names);
        benchmark::DoNotOptimize(names);
        (void)platform::walk(from, patterns[pass], platform::Mask::Directories, entries);
        for (const auto& entry : entries) {
            if (entry.isFolder) continue;
            if (platform::succeeded(platform::replaceFile(join(from, entry.name), join(to, entry.name)))) ++copied;
        }
    }
    return copied;
}

int installKeeping(const SkinSize& skin) {
    int copied = 0;
    core::installSkin(game.string(), kCar, skin.name, [&](const std::string& line) {
        if (line.rfind("Copied ", 0) == 0) ++copied;
    });
    return copied;
}

// Keeping as the keeper does across volumes, but by copies that don't wait
// for the disk: each game file copied into Original, then replaced.
int installKeepingByCopiesThatDontWait(const SkinSize& skin) {
    using platform::join;
    int copied = 0;
    const std::string from = join(join(kCar, skin.name), "textures");
    const std::string kept = join(join(kCar, "Original"), "textures");
    fs::create_directories(kept);
    std::vector<platform::DirEntry> entries;
    // As the install does: a folder that can't be read lists nothing.
    (void)platform::walk(from, "*.dds", platform::Mask::Directories, entries);
    for (const auto& entry : entries) {
        if (entry.isFolder) continue;
        const std::string to = (gameTextures() / entry.name).string();
        if (platform::failed(platform::replaceFile(to, join(kept, entry.name)))) continue;
        if (platform::succeeded(platform::replaceFile(join(from, entry.name), to))) ++copied;
    }
    return copied;
}

void check(benchmark::State& state, int copied, const SkinSize& skin) {
    if (copied != skin.files) state.SkipWithError("the install did not copy every file");
}

// First install over the game's own files: everything kept.
void BM_FirstInstall(benchmark::State& state, const fs::path* library, bool keeping) {
    if (library->empty()) return state.SkipWithError("no second volume");
    enter(*library);
    int copied = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetGame(*library);
        state.ResumeTiming();
        copied = keeping ? installKeeping(kBig) : installWithoutKeeping(kBig);
    }
    check(state, copied, kBig);
    if (keeping && !fs::exists(*library / kCar / "Original/textures/tex_0039.dds")) state.SkipWithError("nothing kept");
}

// First install with the game on another volume than the library: every
// game file kept by a copy into the library.
void BM_FirstInstallGameElsewhere(benchmark::State& state, bool waitForTheDisk) {
    if (gameOnAnotherVolume.empty()) return state.SkipWithError("no second volume");
    const fs::path gameHere = game;
    game = gameOnAnotherVolume;
    enter(sameVolumeLibrary);
    int copied = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetGame(sameVolumeLibrary);
        state.ResumeTiming();
        copied = waitForTheDisk ? installKeeping(kBig) : installKeepingByCopiesThatDontWait(kBig);
    }
    check(state, copied, kBig);
    if (!fs::exists(sameVolumeLibrary / kCar / "Original/textures/tex_0039.dds")) state.SkipWithError("nothing kept");
    resetGame(sameVolumeLibrary);
    game = gameHere;
}

// An install over the tool's own files: nothing to keep.
void BM_InstallOverOurOwn(benchmark::State& state, const SkinSize* skin, bool keeping) {
    enter(sameVolumeLibrary);
    int copied = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Every destination written by the tool, and recorded, before the timed run.
        fs::create_directories(gameTextures());
        installKeeping(*skin);
        sync();
        state.ResumeTiming();
        copied = keeping ? installKeeping(*skin) : installWithoutKeeping(*skin);
    }
    check(state, copied, *skin);
}

// The tool's files installed, then a game update rewrites every one of them
// (a new file renamed into place, as an updater does): the next install keeps each.
void BM_InstallAfterGameUpdate(benchmark::State& state, bool keeping) {
    enter(sameVolumeLibrary);
    const std::string updated = bench::noise(kBig.bytes, 7);
    int copied = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetGame(sameVolumeLibrary);
        installKeeping(kBig);
        for (int i = 0; i < kBig.files; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "tex_%04d.dds", i);
            const fs::path temporary = gameTextures() / "update.tmp";
            std::ofstream(temporary, std::ios::binary)
                .write(updated.data(), static_cast<std::streamsize>(updated.size()));
            fs::rename(temporary, gameTextures() / name);
        }
        sync();
        state.ResumeTiming();
        copied = keeping ? installKeeping(kBig) : installWithoutKeeping(kBig);
    }
    check(state, copied, kBig);
}

void BM_CpBig(benchmark::State& state, const fs::path* library) {
    if (library->empty()) return state.SkipWithError("no second volume");
    std::vector<std::string> argv = {"cp"};
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(*library / kCar / kBig.name / "textures"))
        files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    argv.insert(argv.end(), files.begin(), files.end());
    argv.push_back(gameTextures().string() + "/");
    for (auto _ : state) {
        state.PauseTiming();
        resetGame(*library);
        state.ResumeTiming();
        state.SetIterationTime(bench::runChild(argv).seconds);
    }
}

void oneRunEach(benchmark::internal::Benchmark* b, int repetitions) {
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repetitions)->ReportAggregatesOnly(true);
}

void registerBenchmarks() {
    using benchmark::RegisterBenchmark;
    oneRunEach(RegisterBenchmark("BM_FirstInstallKeeping", BM_FirstInstall, &sameVolumeLibrary, true)->UseRealTime(),
               5);
    oneRunEach(RegisterBenchmark("BM_FirstInstallToday", BM_FirstInstall, &sameVolumeLibrary, false)->UseRealTime(), 5);
    oneRunEach(RegisterBenchmark("BM_FirstInstallKeepingOtherVolume", BM_FirstInstall, &otherVolumeLibrary, true)
                   ->UseRealTime(),
               5);
    oneRunEach(RegisterBenchmark("BM_CpBig", BM_CpBig, &otherVolumeLibrary)->UseManualTime(), 5);
    oneRunEach(RegisterBenchmark("BM_FirstInstallGameElsewhere", BM_FirstInstallGameElsewhere, true)->UseRealTime(), 5);
    oneRunEach(
        RegisterBenchmark("BM_FirstInstallGameElsewhereNoWait", BM_FirstInstallGameElsewhere, false)->UseRealTime(), 5);
    oneRunEach(RegisterBenchmark("BM_OwnBigKeeping", BM_InstallOverOurOwn, &kBig, true)->UseRealTime(), 5);
    oneRunEach(RegisterBenchmark("BM_OwnBigToday", BM_InstallOverOurOwn, &kBig, false)->UseRealTime(), 5);
    oneRunEach(RegisterBenchmark("BM_AfterUpdateKeeping", BM_InstallAfterGameUpdate, true)->UseRealTime(), 5);
    oneRunEach(RegisterBenchmark("BM_AfterUpdateToday", BM_InstallAfterGameUpdate, false)->UseRealTime(), 5);
    // Thousands of renames, each waiting on the disk now and then: more runs.
    oneRunEach(RegisterBenchmark("BM_OwnSmallKeeping", BM_InstallOverOurOwn, &kSmall, true)->UseRealTime(), 15);
    oneRunEach(RegisterBenchmark("BM_OwnSmallToday", BM_InstallOverOurOwn, &kSmall, false)->UseRealTime(), 15);
}

// /dev/shm when it is another file system than the scratch folder's.
fs::path otherVolume(const fs::path& scratch) {
    struct stat shm {
    }, here{};
    if (stat("/dev/shm", &shm) != 0 || stat(scratch.c_str(), &here) != 0 || shm.st_dev == here.st_dev) return {};
    return "/dev/shm";
}

}  // namespace

int runAll(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    auto scratch = std::make_unique<fixtures::ScratchFolder>("originals");
    std::unique_ptr<fixtures::ScratchFolder> shmScratch;
    game = scratch->path() / "game";
    sameVolumeLibrary = scratch->path() / "library";
    gameOriginal = bench::noise(kBig.bytes, 99);
    writeSkin(sameVolumeLibrary, kBig, 1);
    writeSkin(sameVolumeLibrary, kSmall, 2);
    if (!otherVolume(scratch->path()).empty()) {
        const char* previous = std::getenv("TMPDIR");
        const std::string kept = previous ? previous : "";
        setenv("TMPDIR", "/dev/shm", 1);
        shmScratch = std::make_unique<fixtures::ScratchFolder>("originals");
        if (previous) setenv("TMPDIR", kept.c_str(), 1);
        else unsetenv("TMPDIR");
        otherVolumeLibrary = shmScratch->path() / "library";
        gameOnAnotherVolume = shmScratch->path() / "game";
        writeSkin(otherVolumeLibrary, kBig, 1);
    }

    registerBenchmarks();
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nMedians, one run:\n");
    bench::printRatio(reporter, "first install keeping 40 x 25 MB, same volume", "BM_FirstInstallKeeping",
                      "BM_FirstInstallToday", "today");
    bench::printRatio(reporter, "first install keeping 40 x 25 MB, other volume", "BM_FirstInstallKeepingOtherVolume",
                      "BM_CpBig", "cp");
    bench::printRatio(reporter, "first install keeping 40 x 25 MB by copies to the disk, waiting for it",
                      "BM_FirstInstallGameElsewhere", "BM_FirstInstallGameElsewhereNoWait", "not waiting");
    bench::printRatio(reporter, "install keeping nothing, 40 x 25 MB", "BM_OwnBigKeeping", "BM_OwnBigToday", "today");
    bench::printRatio(reporter, "install after a game update of every texture, 40 x 25 MB", "BM_AfterUpdateKeeping",
                      "BM_AfterUpdateToday", "without keeping");
    bench::printRatio(reporter, "install keeping nothing, 5,000 x 4 KB", "BM_OwnSmallKeeping", "BM_OwnSmallToday",
                      "today");

    if (chdir(fs::temp_directory_path().c_str()) != 0) return 1;
    shmScratch.reset();
    scratch.reset();
    return 0;
}

int main(int argc, char** argv) {
    // Caught here so that the scratch data is removed on the way out.
    return bench::guardedMain("bench_originals", [&] { return runAll(argc, argv); });
}
