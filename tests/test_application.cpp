// The application object as the program's entry makes it: every argument
// ignored, Qt's own options among them, and the title taken from the program
// file the system runs, whatever name started it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/application.h"
#include "platform/process.h"
#include "tests/support/RunInChild.h"
#include "tests/support/Portable.h"
#include "tests/support/TempTree.h"
#include "ui/feedback.h"

namespace fs = std::filesystem;

namespace {

// Set for a child run of this program: it prints its title and ends.
constexpr const char* kPrintTitle = "GLARV_TEST_PRINT_TITLE";

std::string programName;

TEST(Arguments, QtOptionsAmongThemAreIgnoredAndItsEnvironmentStillApplies) {
    // Given "-reverse -platform minimal -style windows" (see main below), with
    // QT_QPA_PLATFORM=offscreen and QT_STYLE_OVERRIDE=fusion.
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    EXPECT_EQ(QCoreApplication::arguments(), QStringList{QString::fromLocal8Bit(programName.c_str())});
}

TEST(Title, ComesFromTheProgramFileThatRuns) {
    EXPECT_EQ(feedback::title(), "test_application");
    EXPECT_EQ(QCoreApplication::applicationName(), "test_application");
}

struct StartCase {
    const char* what;
    const char* startedAs;  // the file started, in the temporary folder
    const char* argv0;
};

// Renamed to "Renamed.Tool.bin", reached through a link, and started by yet
// another name: only the program file's own name counts.
TEST(Title, ALinkOrAnotherArgv0DoesNotChangeIt) {
    SKIP_ON_WINDOWS("starts a renamed copy through a symbolic link with another argv[0] (fork and exec)");
    testsupport::TempTree tree;
    const fs::path renamed = tree / "Renamed.Tool.bin";
    std::string program;
    ASSERT_TRUE(platform::succeeded(platform::programPath(program)));
    std::error_code linkFailed;
    fs::create_hard_link(program, renamed, linkFailed);
    if (linkFailed) {
        // Another file system: a copy, as runnable as the original.
        fs::copy_file(program, renamed);
        fs::permissions(renamed, fs::status(program).permissions());
    }
    fs::create_symlink(renamed, tree / "linked");
    ASSERT_TRUE(qputenv(kPrintTitle, "1"));
    const StartCase cases[] = {
        {"the file, another argv[0]", "Renamed.Tool.bin", "/usr/bin/Other.Name"},
        {"a symbolic link", "linked", "linked"},
        {"a symbolic link, another argv[0]", "linked", "OTHER"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [code, output] = testsupport::runProgram((tree / c.startedAs).string(), c.argv0);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(output, "Renamed\n");
    }
    qunsetenv(kPrintTitle);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (std::getenv(kPrintTitle)) {
        app::Application application(argc, argv);
        std::printf("%s\n", feedback::title().toLocal8Bit().constData());
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    programName = argc > 0 ? argv[0] : "";
    qputenv("QT_STYLE_OVERRIDE", "fusion");
    // Options Qt would act on if it were given them.
    std::vector<char*> args = {argv[0]};
    for (const char* option : {"-reverse", "-platform", "minimal", "-style", "windows"}) {
        args.push_back(const_cast<char*>(option));
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    app::Application application(count, args.data());
    return RUN_ALL_TESTS();
}
