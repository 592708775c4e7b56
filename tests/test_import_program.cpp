// GlarvSkinImport as a user runs it: the real program on real archives, its
// lines on standard output and its exit status.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/import/batch.h"
#include "core/shared/settings.h"
#include "core/import/worker_protocol.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "tests/support/RunInChild.h"
#include "tools/ImportProgram.h"
#include "tests/support/Portable.h"
#include "tests/support/StrayFiles.h"
#include "tests/support/TempTree.h"
#include "tools/ArchiveWriter.h"
#include "tools/Rar5Writer.h"

namespace fs = std::filesystem;
using fixtures::ArchiveFormat;
using fixtures::ArchiveItem;
using Lines = std::vector<std::string>;

namespace {

using fixtures::importProgram;

// How the lines name an archive: by its file name.
std::string nameOf(const std::string& path) { return fs::path(path).filename().string(); }

Lines linesOf(const std::string& output) {
    Lines lines;
    std::string line;
    for (const char c : output) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line.push_back(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<ArchiveItem> skin(const std::string& prefix) {
    return {{prefix + "car.ini", "[car]"}, {prefix + "textures/body.dds", "DDS"}, {prefix + "screen.jpg", "JPEG"}};
}

std::vector<ArchiveItem> operator+(std::vector<ArchiveItem> a, const std::vector<ArchiveItem>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ImportProgram : public ::testing::Test {
protected:
    testsupport::TempTree tree;
    std::string lib, red, pack, links, text;

    void SetUp() override {
        lib = tree.folder("lib").string();
        tree.folder("lib/glarv_gt3");
        tree.folder("lib/rally_hatch");
        tree.folder("downloads");
        red = (tree / "downloads/red.zip").string();
        fixtures::writeArchive(red, ArchiveFormat::ZipDeflated, skin(""));
        pack = (tree / "downloads/pack.7z").string();
        fixtures::writeArchive(pack, ArchiveFormat::SevenZip, skin("rally_hatch/green/"));
        links = (tree / "downloads/links.zip").string();
        fixtures::writeArchive(
            links, ArchiveFormat::ZipStored,
            skin("") + std::vector<ArchiveItem>{{"other.ini", "/etc/passwd", ArchiveItem::Type::SymbolicLink}});
        text = tree.file("downloads/notes.txt", "not an archive").string();
    }

    std::pair<int, Lines> run(const std::vector<std::string>& arguments) {
        const auto [status, output] = testsupport::runProgramWith(importProgram(), arguments);
        return {status, linesOf(output)};
    }
};

TEST_F(ImportProgram, ImportsEveryArchiveWithAProgressLineEach) {
    const auto [status, lines] = run({"--library", lib, "--car", "glarv_gt3", red, pack});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lines,
              (Lines{"Importing " + nameOf(red) + " (1/2)", "Imported " + platform::join("glarv_gt3", "red"),
                     "Importing " + nameOf(pack) + " (2/2)", "Imported " + platform::join("rally_hatch", "green")}));
    EXPECT_EQ(testsupport::readFile(tree / "lib/glarv_gt3/red/textures/body.dds"), "DDS");
    EXPECT_EQ(testsupport::readFile(tree / "lib/rally_hatch/green/car.ini"), "[car]");
}

// The same archive twice: the second time nothing is new, and nothing failed.
TEST_F(ImportProgram, AnArchiveAlreadyInTheLibraryIsNoFailure) {
    const auto [status, lines] = run({"--library", lib, "--car", "glarv_gt3", red, red});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lines, (Lines{"Importing " + nameOf(red) + " (1/2)", "Imported " + platform::join("glarv_gt3", "red"),
                            "Importing " + nameOf(red) + " (2/2)",
                            "Already in the library " + platform::join("glarv_gt3", "red")}));
    EXPECT_EQ(testsupport::namesIn(tree / "lib/glarv_gt3"), Lines{"red"});
}

TEST_F(ImportProgram, FailsUnlessEveryArchiveArrivedWhole) {
    const auto [status, lines] = run({"--library=" + lib, "--car=glarv_gt3", red, links, text});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(lines, (Lines{"Importing " + nameOf(red) + " (1/3)", "Imported " + platform::join("glarv_gt3", "red"),
                            "Importing " + nameOf(links) + " (2/3)", "Error other.ini (not a regular file)",
                            "Imported " + platform::join("glarv_gt3", "links"), "Importing " + nameOf(text) + " (3/3)",
                            "Not an archive notes.txt"}));
}

// Without --car an archive naming no car is refused, its line naming the car
// its files point to; --guess-car takes that car, and refuses where the names
// point to none. The cars' names come from the game folder settings.dat holds.
TEST_F(ImportProgram, AnArchiveWithoutItsCarNamesItsLikelyCarOrGoesThereWithGuessCar) {
    for (const char* file : {"gt3.ini", "textures/gt3_body.dds", "textures/glass.dds"})
        tree.file(std::string("game/Cars/glarv_gt3/") + file);
    for (const char* file : {"hatch.ini", "textures/hatch_body.dds", "textures/glass.dds"})
        tree.file(std::string("game/Cars/rally_hatch/") + file);
    core::GameDirRecord record;
    record.assign((tree / "game").string());
    core::saveSettings(record, platform::join(lib, core::kSettingsFile));
    const std::string teal = (tree / "downloads/Teal Flash.zip").string();
    fixtures::writeArchive(teal, ArchiveFormat::ZipDeflated,
                           {{"GT3.ini", "[car]"}, {"textures/gt3_body.dds", "DDS"}, {"textures/glass.dds", "DDS"}});
    const std::string plain = (tree / "downloads/plain.zip").string();
    fixtures::writeArchive(plain, ArchiveFormat::ZipDeflated, {{"textures/glass.dds", "DDS"}, {"screen.jpg", "J"}});

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        Lines lines;
        Lines gt3;  // the car folder's skins after it
    };
    const std::vector<Case> cases = {
        {"no car: the likely one named",
         {teal},
         1,
         {"Importing Teal Flash.zip (1/1)",
          "Error Teal Flash.zip (which car? it looks like glarv_gt3: --car glarv_gt3)"},
         {}},
        {"no car, and names shared by two cars",
         {plain},
         1,
         {"Importing plain.zip (1/1)", "Error plain.zip (which car? Pass --car NAME, the name of its car folder)"},
         {}},
        {"the likely car taken",
         {"--guess-car", teal, plain},
         1,
         {"Importing Teal Flash.zip (1/2)", "Imported " + platform::join("glarv_gt3", "Teal Flash"),
          "Importing plain.zip (2/2)", "Error plain.zip (which car? its files match no car clearly: --car NAME)"},
         {"Teal Flash"}},
        {"a car given is taken as given",
         {"--car", "rally_hatch", teal},
         0,
         {"Importing Teal Flash.zip (1/1)", "Imported " + platform::join("rally_hatch", "Teal Flash")},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"--library", lib};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto [status, lines] = run(arguments);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(testsupport::namesIn(tree / "lib/glarv_gt3"), c.gt3);
        fs::remove_all(tree / "lib/glarv_gt3");
        fs::create_directories(tree / "lib/glarv_gt3");
    }
    EXPECT_EQ(run({"--library", lib, "--guess-car", "--car", "glarv_gt3", teal}).first, 2);
}

// A name can't print a line of its own or drive the terminal: the program's
// own lines show it escaped as the import's do.
TEST_F(ImportProgram, NamesWithControlCharactersAreShownEscaped) {
    SKIP_ON_WINDOWS("such file names: POSIX");
    const std::string forged = tree.file("downloads/x\nImported glarv_gt3\x1b]0;t\x07.txt", "text").string();
    const std::string shown = "x\\x0aImported glarv_gt3\\x1b]0;t\\x07.txt";
    const auto [status, lines] = run({"--library", lib, "--car", "no\x1b[2J", forged, red});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(lines,
              (Lines{"Importing " + shown + " (1/2)", "Not an archive x\\x0aImported glarv_gt3\\x1b]0;t\\x07.txt",
                     "Importing " + nameOf(red) + " (2/2)", "Error red.zip (no car folder no\\x1b[2J)"}));
    EXPECT_EQ(testsupport::namesIn(tree / "lib/glarv_gt3"), Lines{});
}

// A name that is no text is an error of its own: the archive isn't whole.
TEST_F(ImportProgram, ANameThatIsNoTextFailsTheExitStatus) {
    const std::string bytes = fixtures::rar5Archive({{"car.ini", "[car]"}, {"textures/ab\xff.dds", "b"}});
    const std::string archive = tree.file("downloads/bytes.rar", bytes).string();
    const auto [status, lines] = run({"--library", lib, "--car", "glarv_gt3", archive});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(lines,
              (Lines{"Importing " + nameOf(archive) + " (1/1)", "Error textures/ab\\xff.dds (name not representable)",
                     "Imported " + platform::join("glarv_gt3", "bytes")}));
}

// A RAR 5 header declaring a 4 GiB name: libarchive's allocation for it is
// refused (the program's memory limit) and leaves errno at ENOMEM, which
// libarchive then takes for the cause of the next archive's name it can't
// convert, and ends the process. The next archive must be imported as alone.
TEST_F(ImportProgram, ANameThatIsNoTextAfterAHeaderOfGigabytesIsItsOwnError) {
    const std::string hugeName(
        "Rar!\x1a\x07\x01\x00\xc5\x1a\x33\x32\x03\x01\x00\x00XW\xce\xdd\x1a\x02\x02\x00"
        "\x04\x00\xa4\x83\x02\x00\x00\x00\x00\x00\x01\x80\x80\x80\x80\x10"
        "car.ini\x19\xb2\x3a\x35\x03\x05\x00\x00",
        55);
    const std::string first = tree.file("downloads/huge-name.rar", hugeName).string();
    const std::string bytes =
        fixtures::rar5Archive({{"car.ini", "[car]", false, {}, {}}, {"textures/ab\xff.dds", "b", false, {}, {}}});
    const std::string second = tree.file("downloads/bytes.rar", bytes).string();
    const auto [status, lines] = run({"--library", lib, "--car", "glarv_gt3", first, second});
    EXPECT_EQ(status, 1);
    // The first holds no skin where its name's memory was given (no limit under
    // AddressSanitizer), and is damaged where it was refused.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(lines[1] == "Error huge-name.rar (damaged)" || lines[1] == "No skin in huge-name.rar") << lines[1];
    EXPECT_EQ(Lines(lines.begin() + 2, lines.end()),
              (Lines{"Importing " + nameOf(second) + " (2/2)", "Error textures/ab\\xff.dds (name not representable)",
                     "Imported " + platform::join("glarv_gt3", "bytes")}));
}

TEST_F(ImportProgram, HelpAndWrongCommandLines) {
    const auto help = run({"--help"});
    EXPECT_EQ(help.first, 0);
    ASSERT_FALSE(help.second.empty());
    EXPECT_EQ(help.second[0], "Usage: GlarvSkinImport [--car NAME | --guess-car] [--library DIR] ARCHIVE...");
    for (const auto& wrong : std::vector<std::vector<std::string>>{{}, {"--colour", red}, {red, "--car"}}) {
        const auto [status, lines] = run(wrong);
        EXPECT_EQ(status, 2);
        EXPECT_EQ(lines, Lines{});  // the complaint goes to standard error
    }
    EXPECT_EQ(testsupport::namesIn(tree / "lib/glarv_gt3"), Lines{});
}

TEST_F(ImportProgram, TheWorkingDirectoryIsTheDefaultLibrary) {
    SKIP_ON_WINDOWS("there the default library is the program's own folder");
    tree.enter();
    fs::current_path(tree / "lib");
    const auto [status, lines] = run({"--car", "glarv_gt3", red});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lines, (Lines{"Importing " + nameOf(red) + " (1/1)", "Imported " + platform::join("glarv_gt3", "red")}));
    EXPECT_TRUE(fs::is_regular_file(tree / "lib/glarv_gt3/red/car.ini"));
}

}  // namespace

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

// Signals and pipes as POSIX has them; on Windows the console's events take
// their place (platform/win32), which a test can't raise here.
namespace {

enum class Stop { Sigint, Sigterm, Sighup, ClosedOutput, ClosedInput, Killed };

struct Interruption {
    const char* name;
    bool worker;  // --worker, reporting records
    Stop stop;
    int status;  // its exit status; minus a signal that ended it
    friend void PrintTo(const Interruption& c, std::ostream* out) { *out << c.name; }
};

// A big skin, made once: 256 MiB of texture that deflates to almost nothing,
// so that its import is still going when the stop comes.
// A skin whose texture is 256 MiB of zeros, deflated to a few hundred KB: long
// enough to decode that a stop lands inside it.
void writeSkinOf256MiBOfZeros(const std::filesystem::path& path) {
    fixtures::ArchiveWriter writer(path, ArchiveFormat::ZipDeflated);
    writer.add({"car.ini", "[car]"});
    const std::string zeros(1 << 20, '\0');
    writer.beginFile("textures/body.dds", 256ull * zeros.size());
    for (int i = 0; i < 256; ++i) writer.write(zeros.data(), zeros.size());
    writer.close();
}

class InterruptedImport : public ::testing::TestWithParam<Interruption> {
protected:
    static inline std::unique_ptr<testsupport::TempTree> downloads;
    static void SetUpTestSuite() {
        downloads = std::make_unique<testsupport::TempTree>();
        fixtures::writeArchive(downloads->root() / "small.zip", ArchiveFormat::ZipDeflated, skin(""));
        writeSkinOf256MiBOfZeros(downloads->root() / "big.zip");
    }
    static void TearDownTestSuite() { downloads.reset(); }

    testsupport::TempTree tree;
};

// The whole library tree, folders with a "/" after them.
std::set<std::string> libraryTree(const fs::path& lib) { return testsupport::treeUnder(lib); }

TEST_P(InterruptedImport, StopsAtTheNextBlockAndLeavesNothingOfTheArchiveInProgress) {
    const Interruption& c = GetParam();
    testsupport::Watchdog watchdog(120);
    const std::string lib = tree.folder("lib").string();
    tree.folder("lib/glarv_gt3");
    const std::string small = (downloads->root() / "small.zip").string(),
                      big = (downloads->root() / "big.zip").string();
    std::vector<std::string> arguments = {"--library", lib, "--car", "glarv_gt3", small, big};
    if (c.worker) arguments.insert(arguments.begin(), "--worker");
    testsupport::StartedProgram program(importProgram(), arguments, c.worker);

    const std::string bigBegins = "Importing " + nameOf(big) + " (2/2)";
    Lines lines;
    std::string end;
    core::worker::RecordReader reader;
    // Its lines, from records when it is a worker; false at the output's end.
    const auto nextLine = [&](std::string& line) {
        while (program.readLine(line)) {
            if (!c.worker) return true;
            reader.feed(line + "\n");
            const auto record = reader.next();
            if (!record) continue;
            if (const auto* e = std::get_if<core::worker::EndRecord>(&*record)) end = core::worker::wireWord(e->end);
            // The window words the archive's beginning, as the terminal does.
            if (const auto* begun = std::get_if<core::worker::ArchiveRecord>(&*record)) {
                line = core::importingLine(begun->path, begun->index + 1, 2);
                return true;
            }
            const auto* printed = std::get_if<core::worker::LineRecord>(&*record);
            if (!printed) continue;
            line = printed->text;
            return true;
        }
        return false;
    };
    std::string line;
    while (nextLine(line)) {
        lines.push_back(line);
        if (line == bigBegins) break;
    }
    ASSERT_EQ(lines.back(), bigBegins);
    switch (c.stop) {
    case Stop::Sigint: program.signal(SIGINT); break;
    case Stop::Sigterm: program.signal(SIGTERM); break;
    case Stop::Sighup: program.signal(SIGHUP); break;
    // As `| head -3` does: the rest of its output has nowhere to go.
    case Stop::ClosedOutput: program.closeOutput(); break;
    case Stop::ClosedInput: program.closeInput(); break;
    case Stop::Killed: program.signal(SIGKILL); break;
    }
    while (nextLine(line)) lines.push_back(line);
    EXPECT_EQ(program.wait(), c.status);

    const std::string smallMade = "Imported " + platform::join("glarv_gt3", "small");
    if (c.stop == Stop::Killed || c.stop == Stop::ClosedOutput) {
        EXPECT_EQ(lines, (Lines{"Importing " + nameOf(small) + " (1/2)", smallMade, bigBegins}));
    } else {
        EXPECT_EQ(lines, (Lines{"Importing " + nameOf(small) + " (1/2)", smallMade, bigBegins, "Cancelled big.zip"}));
        if (c.worker) {
            EXPECT_EQ(end, "cancelled");
        }
    }
    // small.zip's skin stays; of big.zip nothing, not even its temporary
    // folder, but where the worker was killed outright.
    std::set<std::string> library = libraryTree(lib);
    if (c.stop == Stop::Killed) {
        std::erase_if(library, [](const std::string& entry) { return entry.starts_with("glarv_gt3/.glarvimp-"); });
    }
    EXPECT_EQ(library, (std::set<std::string>{"glarv_gt3/", "glarv_gt3/small/", "glarv_gt3/small/car.ini",
                                              "glarv_gt3/small/screen.jpg", "glarv_gt3/small/textures/",
                                              "glarv_gt3/small/textures/body.dds"}));
}

INSTANTIATE_TEST_SUITE_P(Program, InterruptedImport,
                         ::testing::Values(Interruption{"sigint", false, Stop::Sigint, 3},
                                           Interruption{"sigterm", false, Stop::Sigterm, 3},
                                           Interruption{"sighup", false, Stop::Sighup, 3},
                                           Interruption{"closed_output", false, Stop::ClosedOutput, 3},
                                           Interruption{"worker_sigterm", true, Stop::Sigterm, 3},
                                           Interruption{"worker_closed_input", true, Stop::ClosedInput, 3},
                                           Interruption{"worker_closed_output", true, Stop::ClosedOutput, 3},
                                           Interruption{"worker_killed", true, Stop::Killed, -SIGKILL}),
                         [](const auto& info) { return std::string(info.param.name); });

// Hostile archives that keep libarchive busy inside one call, where no stop
// is heard: a 7z whose few kilobytes of header declare millions of entries,
// all allocated for before the first is read. The worker is asked to stop as
// the window asks (its input closed) once the first is begun; a 256 MiB zip
// of zeros comes last, so that the stop finds work to stop even where the
// header was refused at once (its allocation past the memory limit). The
// answer is the outcome checked: cancelled (exit 3), with nothing of either
// archive left, and not the window's kill. The time from the request to the
// end and the peak memory are printed, never checked.
struct HostileStop {
    const char* name;
    std::uint64_t declaredEntries;
    friend void PrintTo(const HostileStop& c, std::ostream* out) { *out << c.name; }
};

const HostileStop kHostileStops[] = {{"header_of_42_million_entries", 42'000'000},
                                     {"header_of_5_million_entries", 5'000'000}};

class WorkerStoppedOnHostileArchive : public ::testing::TestWithParam<HostileStop> {
protected:
    static inline std::unique_ptr<testsupport::TempTree> downloads;
    static void SetUpTestSuite() {
        downloads = std::make_unique<testsupport::TempTree>();
        // In a child of its own: the worker's peak counts this process's at
        // the spawn, and the header's compression takes hundreds of MiB.
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (const auto& c : kHostileStops) {
                std::ofstream(downloads->root() / (std::string(c.name) + ".7z"), std::ios::binary)
                    << fixtures::sevenZipDeclaringFolders(c.declaredEntries);
            }
            ::_exit(0);
        }
        ::waitpid(pid, nullptr, 0);
        writeSkinOf256MiBOfZeros(downloads->root() / "zeros.zip");
    }
    static void TearDownTestSuite() { downloads.reset(); }

    testsupport::TempTree tree;
};

TEST_P(WorkerStoppedOnHostileArchive, AnswersTheStopAsCancelledAndLeavesNothing) {
    const HostileStop& c = GetParam();
    testsupport::Watchdog watchdog(120);
    const std::string bomb = tree.folder("downloads") / "bomb.7z";
    fs::copy_file(downloads->root() / (std::string(c.name) + ".7z"), bomb);
    const std::string zeros = (downloads->root() / "zeros.zip").string();
    const std::string lib = tree.folder("lib").string();
    tree.folder("lib/glarv_gt3");
    testsupport::StartedProgram program(importProgram(),
                                        {"--worker", "--library", lib, "--car", "glarv_gt3", "--", bomb, zeros}, true);
    core::worker::RecordReader reader;
    Lines lines;
    std::string end, line;
    std::chrono::steady_clock::time_point asked;
    bool stopAsked = false;
    while (program.readLine(line)) {
        reader.feed(line + "\n");
        while (const auto record = reader.next()) {
            if (const auto* printed = std::get_if<core::worker::LineRecord>(&*record)) lines.push_back(printed->text);
            if (const auto* e = std::get_if<core::worker::EndRecord>(&*record)) end = core::worker::wireWord(e->end);
            if (std::holds_alternative<core::worker::ArchiveRecord>(*record) && !stopAsked) {
                // A moment later, once libarchive is inside the header (a
                // stop before it is heard at the first read, trivially).
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                asked = std::chrono::steady_clock::now();
                stopAsked = true;
                program.closeInput();
            }
        }
    }
    EXPECT_EQ(program.wait(), 3);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    std::cout << "[ stopped  ] " << c.name << " (" << fs::file_size(bomb) << " bytes): ended " << seconds
              << " s after the stop, peak " << program.peakKb() / 1024 << " MiB resident; its lines:";
    for (const auto& l : lines) std::cout << " [" << l << "]";
    std::cout << "\n";
    EXPECT_EQ(end, "cancelled");
    ASSERT_FALSE(lines.empty());
    // Either the stop came inside the header, or the header was refused first.
    if (lines.back() != "Cancelled bomb.7z") {
        EXPECT_EQ(lines, (Lines{"Error bomb.7z (damaged)", "Cancelled zeros.zip"}));
    }
    EXPECT_EQ(testsupport::treeUnder(lib), std::set<std::string>{"glarv_gt3/"});
}

INSTANTIATE_TEST_SUITE_P(Program, WorkerStoppedOnHostileArchive, ::testing::ValuesIn(kHostileStops),
                         [](const auto& info) { return std::string(info.param.name); });

// Standard error as the program sees it: a terminal (a pseudo-terminal of
// ours) or a pipe. Returns what it wrote there; its lines go to a pipe.
std::string standardErrorOf(const std::vector<std::string>& arguments, bool terminal) {
    int err[2] = {-1, -1}, out[2];
    if (::pipe(out) != 0) return "no pipe";
    if (terminal) {
        err[0] = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (err[0] < 0 || ::grantpt(err[0]) != 0 || ::unlockpt(err[0]) != 0) return "no terminal";
        err[1] = ::open(::ptsname(err[0]), O_RDWR | O_NOCTTY);
    } else if (::pipe(err) != 0) {
        return "no pipe";
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        for (const int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
        std::vector<std::string> argv{importProgram()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args;
        for (auto& argument : argv) args.push_back(argument.data());
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    std::string lines, shown;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) lines.append(buffer, static_cast<std::size_t>(n));
    ::waitpid(pid, nullptr, 0);
    // A terminal's other end reads what is left, then fails once the program is gone.
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::close(err[0]);
    return shown;
}

TEST(ImportProgramProgress, AOneLineDisplayOnATerminalOnly) {
    testsupport::Watchdog watchdog(60);
    testsupport::TempTree tree;
    tree.folder("lib/glarv_gt3");
    const fs::path archive = tree / "red.zip";
    fixtures::writeArchive(archive, ArchiveFormat::ZipStored, skin(""));
    const std::vector<std::string> arguments = {"--library", (tree / "lib").string(), "--car", "glarv_gt3",
                                                archive.string()};
    // Rewritten in place with a carriage return, ending at 100 %, and cleared
    // before the program's lines and at its end.
    const std::string shown = standardErrorOf(arguments, true);
    EXPECT_NE(shown.find("\r100% red.zip"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos) << "one line, never a new one";
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), '\r');
    EXPECT_EQ(shown.substr(shown.find_last_not_of(" \r") + 1).find_first_not_of(" \r"), std::string::npos);
    fs::remove_all(tree / "lib/glarv_gt3/red");
    EXPECT_EQ(standardErrorOf(arguments, false), "") << "nothing on a pipe";
}

// Two imports into one car at once, the second in a process and user
// namespace of its own (as from a container or a sandbox), where the first's
// process id means nothing: however they interleave, neither takes the
// other's temporary folders for leftovers, every skin is made once and
// whole, and every line is true. Two packs, and the same pack twice.
TEST(ImportProgramsAtOnce, FromTwoProcessNamespacesMakeEverySkinOnceAndWhole) {
    testsupport::Watchdog watchdog(120);
    if (testsupport::runProgramWith("unshare", {"--user", "--map-root-user", "--pid", "--fork", "true"}).first != 0)
        GTEST_SKIP() << "unshare can't make a user and process namespace here";
    constexpr int kSkins = 40;
    const auto skinName = [](char pack, int i) { return std::string(1, pack) + "_skin_" + std::to_string(i); };
    const auto bytesOf = [](const std::string& skin, const std::string& file) {
        return file + " of " + skin + std::string(file == "textures/body.dds" ? 200000 : 10, '.');
    };
    const std::vector<std::string> files = {"car.ini", "textures/body.dds", "screen.jpg"};
    for (const bool samePack : {false, true}) {
        SCOPED_TRACE(samePack ? "the same pack twice" : "two packs");
        testsupport::TempTree tree;
        tree.folder("lib/glarv_gt3");
        const char packs[2] = {'a', samePack ? 'a' : 'b'};
        std::vector<std::string> archives;
        for (int p = 0; p < 2; ++p) {
            std::vector<ArchiveItem> items;
            for (int i = 0; i < kSkins; ++i) {
                const std::string skin = skinName(packs[p], i);
                for (const auto& file : files) items.push_back({"pack/" + skin + "/" + file, bytesOf(skin, file)});
            }
            archives.push_back((tree / ("pack" + std::to_string(p) + ".zip")).string());
            fixtures::writeArchive(archives.back(), ArchiveFormat::ZipStored, items);
        }
        const std::string lib = (tree / "lib").string();
        testsupport::StartedProgram here(importProgram(), {"--library", lib, "--car", "glarv_gt3", archives[0]}, false);
        testsupport::StartedProgram inNamespace("unshare",
                                                {"--user", "--map-root-user", "--pid", "--fork", importProgram(),
                                                 "--library", lib, "--car", "glarv_gt3", archives[1]},
                                                false);
        const Lines linesHere = linesOf(here.readAll()), linesThere = linesOf(inNamespace.readAll());
        EXPECT_EQ(here.wait(), 0);
        EXPECT_EQ(inNamespace.wait(), 0);

        // Every skin once, whole; nothing else (no "(2)", no temporary folder).
        std::set<std::string> expected, found;
        for (const char pack : {packs[0], packs[1]}) {
            for (int i = 0; i < kSkins; ++i) {
                const std::string skin = skinName(pack, i);
                expected.insert(skin);
                for (const auto& file : files)
                    EXPECT_EQ(testsupport::readFile(tree / "lib/glarv_gt3" / skin / file), bytesOf(skin, file))
                        << skin << "/" << file;
                EXPECT_EQ(testsupport::namesIn(tree / "lib/glarv_gt3" / skin),
                          (Lines{"car.ini", "screen.jpg", "textures"}))
                    << skin;
            }
        }
        for (const auto& name : testsupport::namesIn(tree / "lib/glarv_gt3")) found.insert(name);
        EXPECT_EQ(found, expected);

        // Each import's line for each of its skins, in order: made by one of
        // them, and found already there by the other where both have it.
        ASSERT_EQ(linesHere.size(), static_cast<std::size_t>(kSkins) + 1);
        ASSERT_EQ(linesThere.size(), static_cast<std::size_t>(kSkins) + 1);
        EXPECT_EQ(linesHere[0], "Importing " + nameOf(archives[0]) + " (1/1)");
        EXPECT_EQ(linesThere[0], "Importing " + nameOf(archives[1]) + " (1/1)");
        for (int i = 0; i < kSkins; ++i) {
            const std::string imported = "Imported " + platform::join("glarv_gt3", skinName('a', i));
            const std::string already = "Already in the library " + platform::join("glarv_gt3", skinName('a', i));
            const std::string& here = linesHere[i + 1];
            const std::string& there = linesThere[i + 1];
            if (!samePack) {
                EXPECT_EQ(here, imported);
                EXPECT_EQ(there, "Imported " + platform::join("glarv_gt3", skinName('b', i)));
                continue;
            }
            EXPECT_EQ((std::set<std::string>{here, there}), (std::set<std::string>{imported, already}))
                << here << " / " << there;
        }
    }
}

}  // namespace
#endif
