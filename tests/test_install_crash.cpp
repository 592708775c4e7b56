// An install that keeps the game's own files, ended at each of its file-system
// steps in turn, as a kill or a crash would end it (in a child process, forked
// on POSIX and started anew on Windows, that ends right before step N), then
// followed by another install. After
// the crash every game file is its old self or the skin's, with the old one
// kept whole in the library; after the next install, game, library and lines
// are those of the same two installs without the crash.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/install/installer.h"
#include "platform/fs.h"
#include "tests/support/CaseName.h"
#include "tests/support/ChildRole.h"
#include "tests/support/Portable.h"
#include "tests/support/RunInChild.h"
#include "tests/support/StrayFiles.h"
#include "tests/support/TempTree.h"

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;  // relative path ("/") -> contents
using Lines = std::vector<std::string>;

namespace {

const Files kStock = {
    {"car.ini", "stock car.ini"}, {"textures/body.dds", "stock body"}, {"textures/wheels.dds", "stock wheels"}};
// The crashed install is red's, the next blue's, which replaces every file
// red does: the end is then the same whichever step red ended at.
const Files kRed = {{"car.ini", "red ini"}, {"textures/body.dds", "red body"}, {"textures/decal.dds", "red decal"}};
const Files kBlue = {{"car.ini", "blue ini"},
                     {"textures/body.dds", "blue body"},
                     {"textures/decal.dds", "blue decal"},
                     {"textures/wheels.dds", "blue wheels"}};
// What a game update writes over a skin's file.
const Files kUpdate = {{"textures/body.dds", "stock body, updated by the game"}};

constexpr int kFinished = 0;
constexpr int kEnded = 3;
constexpr int kMaxSteps = 1000;

int stepsLeft = 0;
void endBeforeTheLastStep() {
#ifdef _WIN32
    // As a kill ends it: nothing of the process runs on.
    if (--stepsLeft == 0) ::TerminateProcess(::GetCurrentProcess(), kEnded);
#else
    if (--stepsLeft == 0) ::_exit(kEnded);
#endif
}

void installRed(const std::string& game) {
    core::installSkin(game, "car", "red", [](const std::string&) {});
}

#ifdef _WIN32
// "test_install_crash.exe --crash-install <step> <game>", started in the
// library: the crashed install, before any test runs.
const bool kRunAsCrashedInstall = [] {
    const auto argument = testsupport::childArgument(L"--crash-install");
    if (!argument) return false;
    const std::wstring& rest = *argument;
    const auto space = rest.find(L' ');
    stepsLeft = std::stoi(rest.substr(0, space));
    const std::filesystem::path game = rest.substr(space + 1);
    platform::setBeforeEachChange(endBeforeTheLastStep);
    installRed(game.string());
    ::ExitProcess(kFinished);
}();
#endif

// Our temporary names: a file or folder a crash leaves under one is never a
// game file or a kept one, and no list shows it.
bool isTemporary(const std::string& relative) {
    for (const auto& part : fs::path(relative)) {
        const std::string name = part.string();
        if (name.starts_with(".glarvtmp-") || name.starts_with(".glarvimp-") || name.starts_with("~glarv")) return true;
    }
    return false;
}

Files contentsUnder(const fs::path& folder, bool withTemporaries = false) {
    Files files;
    for (const auto& relative : testsupport::filesUnder(folder)) {
        if (withTemporaries || !isTemporary(relative)) files[relative] = testsupport::readFile(folder / relative);
    }
    return files;
}

void writeFiles(const fs::path& folder, const Files& files) {
    for (const auto& [relative, content] : files) {
        fs::create_directories((folder / relative).parent_path());
        std::ofstream(folder / relative, std::ios::binary | std::ios::trunc) << content;
    }
}

struct CrashCase {
    const char* what;
    bool libraryOnAnotherVolume;  // kept by copies, not links
    bool gameUpdatedAfterBlue;    // blue installed, then a game update, before red's install
    // Blue installed before red's, red re-exported after the crash: the files
    // the crash left are no skin's any more, and the record names blue's.
    bool redReexportedAfterTheCrash = false;
};

const CrashCase kCrashCases[] = {
    {.what = "FirstInstall", .libraryOnAnotherVolume = false, .gameUpdatedAfterBlue = false},
    {.what = "FirstInstallKeptByCopies", .libraryOnAnotherVolume = true, .gameUpdatedAfterBlue = false},
    {.what = "AfterAGameUpdate", .libraryOnAnotherVolume = false, .gameUpdatedAfterBlue = true},
    {.what = "AfterAGameUpdateKeptByCopies", .libraryOnAnotherVolume = true, .gameUpdatedAfterBlue = true},
    {.what = "TheCrashedSkinReexported",
     .libraryOnAnotherVolume = false,
     .gameUpdatedAfterBlue = false,
     .redReexportedAfterTheCrash = true},
};

class CrashDuringInstall : public ::testing::TestWithParam<CrashCase> {
protected:
    testsupport::TempTree tree;
    std::optional<testsupport::TempTree> otherVolume;
    fs::path library;
    fs::path game;

    void SetUp() override {
        if (GetParam().libraryOnAnotherVolume) {
            const fs::path volume = testsupport::otherVolume();
            if (volume.empty()) GTEST_SKIP() << "no second volume here";
            otherVolume.emplace(volume);
            library = otherVolume->root() / "lib";
        } else {
            library = tree / "lib";
        }
        game = tree / "game";
    }
    void TearDown() override { fs::current_path(tree.root()); }

    fs::path gameCar() const { return game / "Cars" / "car"; }
    fs::path libraryCar() const { return library / "car"; }

    // The same paths each time: what the tool writes may name them.
    void reset() {
        fs::current_path(tree.root());
        fs::remove_all(library);
        fs::remove_all(game);
        writeFiles(libraryCar() / "red", kRed);
        writeFiles(libraryCar() / "blue", kBlue);
        writeFiles(gameCar(), kStock);
        fs::current_path(library);
        if (GetParam().gameUpdatedAfterBlue || GetParam().redReexportedAfterTheCrash) install("blue");
        if (GetParam().gameUpdatedAfterBlue) writeFiles(gameCar(), kUpdate);
    }

    Lines install(const std::string& skin) {
        Lines lines;
        core::installSkin(game.string(), "car", skin, [&](const std::string& line) { lines.push_back(line); });
        return lines;
    }

    // The crashed install, ended right before its step `step`: whether it
    // finished first.
    bool installEndingAt(int step) {
#ifdef _WIN32
        wchar_t self[MAX_PATH];
        ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring command =
            L"\"" + std::wstring(self) + L"\" --crash-install " + std::to_wstring(step) + L" " + game.wstring();
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child{};
        if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &child)) {
            ADD_FAILURE() << "step " << step << ": not started, error " << ::GetLastError();
            return true;
        }
        ::WaitForSingleObject(child.hProcess, INFINITE);
        DWORD status = 0;
        ::GetExitCodeProcess(child.hProcess, &status);
        ::CloseHandle(child.hProcess);
        ::CloseHandle(child.hThread);
        EXPECT_TRUE(status == kEnded || status == kFinished)
            << "step " << step << ": the install died otherwise, status " << status;
        return status == kFinished;
#else
        const pid_t pid = ::fork();
        if (pid == 0) {
            stepsLeft = step;
            platform::setBeforeEachChange(endBeforeTheLastStep);
            installRed(game.string());
            ::_exit(kFinished);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == kEnded || WEXITSTATUS(status) == kFinished))
            << "step " << step << ": the install died otherwise, status " << status;
        return WIFEXITED(status) && WEXITSTATUS(status) == kFinished;
#endif
    }

    // The library's files but the record, whose times differ from run to run.
    Files libraryFiles() const {
        Files files = contentsUnder(libraryCar());
        files.erase(".glarv-installed");
        return files;
    }
};

TEST_P(CrashDuringInstall, EveryStepLeavesEachGameFileWholeAndTheNextInstallAsWithoutTheCrash) {
    testsupport::Watchdog watchdog(300);
    const Files& skin = kRed;
    std::set<std::string> skinContents;
    for (const auto* files : {&kRed, &kBlue})
        for (const auto& [path, content] : *files) skinContents.insert(content);

    // Without a crash.
    reset();
    install("red");
    const Lines expectedLines = install("blue");
    const Files expectedGame = contentsUnder(gameCar());
    const Files expectedLibrary = libraryFiles();
    const auto expectedLast = core::lastInstallOver(game.string(), "car");
    ASSERT_TRUE(expectedLast);

    int step = 1;
    for (; step <= kMaxSteps; ++step) {
        SCOPED_TRACE("ended before step " + std::to_string(step));
        reset();
        const Files before = contentsUnder(gameCar());
        const bool finished = installEndingAt(step);

        // Each game file is as it was or the skin's; only our temporaries beside them.
        const Files after = contentsUnder(gameCar(), true);
        std::set<std::string> keptContents;
        for (const auto& [path, content] : contentsUnder(libraryCar())) keptContents.insert(content);
        for (const auto& [path, content] : before) EXPECT_TRUE(after.count(path)) << path << " was lost";
        for (const auto& [path, content] : after) {
            if (isTemporary(path)) continue;
            const auto old = before.find(path);
            const bool unchanged = old != before.end() && old->second == content;
            const auto skinFile = skin.find(path);
            EXPECT_TRUE(unchanged || (skinFile != skin.end() && skinFile->second == content))
                << path << " holds " << content;
            // A replaced game file of the game's own is kept whole.
            if (!unchanged && old != before.end() && !skinContents.count(old->second)) {
                EXPECT_TRUE(keptContents.count(old->second)) << path << ": \"" << old->second << "\" is kept nowhere";
            }
        }

        if (GetParam().redReexportedAfterTheCrash) {
            Files reexported;
            for (const auto& [path, content] : kRed) reexported[path] = content + ", re-exported";
            writeFiles(libraryCar() / "red", reexported);
        }
        const Lines lines = install("blue");
        EXPECT_EQ(lines, expectedLines);
        EXPECT_EQ(contentsUnder(gameCar()), expectedGame);
        if (GetParam().redReexportedAfterTheCrash) {
            // What red left is kept as well, beside each stock file.
            std::set<std::string> held;
            for (const auto& [path, content] : libraryFiles()) held.insert(content);
            for (const auto& [path, content] : kStock)
                EXPECT_TRUE(held.count(content)) << "\"" << content << "\" is lost";
        } else {
            EXPECT_EQ(libraryFiles(), expectedLibrary);
        }
        const auto last = core::lastInstallOver(game.string(), "car");
        EXPECT_TRUE(last && last->skin == expectedLast->skin);
        if (finished || ::testing::Test::HasFailure()) break;
    }
    EXPECT_LT(step, kMaxSteps) << "the install never finished";
    // The install has steps to end at: one per file kept and replaced at the least.
    EXPECT_GT(step, static_cast<int>(skin.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, CrashDuringInstall, ::testing::ValuesIn(kCrashCases), testsupport::NamedByWhat());

}  // namespace
