// Expanding a folder of 1,000 and 5,000 sub-folders in the picker's tree,
// against a bare opendir/readdir loop over the same folder. The platform
// listing alone (one read of the folder; the rows shown are looked into by the
// tree) is measured too, to tell the file system's share from the tree's.
#include <benchmark/benchmark.h>

#include <dirent.h>

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "ui/folder_tree.h"
#include "ui/feedback.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSizes[] = {1000, 5000};

std::unique_ptr<fixtures::ScratchFolder> scratch;

// top<N>/big: N sub-folders; every tenth has a folder of its own, so both
// answers of the expand-button check are paid for.
fs::path topOf(int n) { return scratch->path() / ("top" + std::to_string(n)); }
fs::path bigOf(int n) { return topOf(n) / "big"; }

void makeFolders() {
    char name[64];
    for (const int n : kSizes) {
        fs::create_directories(bigOf(n));
        for (int i = 0; i < n; ++i) {
            std::snprintf(name, sizeof name, "Folder %05d", i);
            fs::create_directory(bigOf(n) / name);
            if (i % 10 == 0) fs::create_directory(bigOf(n) / name / "inner");
        }
    }
}

void BM_Readdir(benchmark::State& state) {
    const std::string folder = bigOf(static_cast<int>(state.range(0))).string();
    for (auto _ : state) benchmark::DoNotOptimize(bench::bareReaddir(folder.c_str()));
}

void BM_ListFolders(benchmark::State& state) {
    const std::string folder = bigOf(static_cast<int>(state.range(0))).string();
    for (auto _ : state) {
        std::vector<platform::FolderInfo> folders;
        // The folder was made by the benchmark: it lists.
        (void)platform::listFoldersUnopened(folder, false, folders);
        benchmark::DoNotOptimize(folders);
    }
}

// A fresh tree each time (a folder is listed only once in a tree's life);
// the timing covers the expansion and the events that draw it.
void BM_ExpandFolder(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const QString top = QString::fromStdString(topOf(n).string());
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = std::make_unique<FolderTree>(top);
        tree->resize(446, 301);
        tree->show();
        QCoreApplication::processEvents();
        QTreeWidgetItem* big = tree->topLevelItem(0)->child(2);
        state.ResumeTiming();

        big->setExpanded(true);
        QCoreApplication::processEvents();

        state.PauseTiming();
        if (big->childCount() != n) state.SkipWithError("the expanded folder has the wrong size");
        tree.reset();
        state.ResumeTiming();
    }
}

void sizes(benchmark::internal::Benchmark* b) { bench::applySizes(b, kSizes); }

BENCHMARK(BM_Readdir)->Apply(sizes);
BENCHMARK(BM_ListFolders)->Apply(sizes);
BENCHMARK(BM_ExpandFolder)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
    bench::QtProgram program(argc, argv);
    benchmark::Initialize(&argc, argv);

    scratch = std::make_unique<fixtures::ScratchFolder>("bench");
    makeFolders();

    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nMedians, one run:\n");
    double perEntry[2] = {};
    for (int i = 0; i < 2; ++i) {
        const int n = kSizes[i];
        // Built by append: gcc 12 warns falsely about "/" + std::string.
        std::string arg = "/";
        arg += std::to_string(n);
        if (!reporter.has("BM_ExpandFolder" + arg) || !reporter.has("BM_Readdir" + arg)) continue;
        const double readdir = reporter.seconds("BM_Readdir" + arg);
        const double expand = reporter.seconds("BM_ExpandFolder" + arg);
        const std::string expandLabel = "expand a folder of " + std::to_string(n);
        bench::printRatio(expandLabel.c_str(), expand, readdir, "readdir");
        if (reporter.has("BM_ListFolders" + arg)) {
            const std::string listLabel = "  of which listing, " + std::to_string(n);
            bench::printRatio(listLabel.c_str(), reporter.seconds("BM_ListFolders" + arg), readdir, "readdir");
        }
        perEntry[i] = expand / n;
    }
    if (perEntry[0] > 0 && perEntry[1] > 0) {
        std::printf("time per entry of an expansion, 5,000 vs 1,000 folders: %.2f (1.00: no growth)\n",
                    perEntry[1] / perEntry[0]);
    }

    scratch.reset();
    return 0;
}
