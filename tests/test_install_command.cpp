// Installing the selected skin from the main window's menu: the game's
// folder, the status window's lines and the skin list's note of it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/CaseName.h"
#include "tests/support/Portable.h"
#include "tests/support/RunInChild.h"
#include "tests/support/StrayFiles.h"
#include "tests/support/WindowFixture.h"
#include "ui/kept_files_message.h"
#include "ui/skin_list_box.h"
#include "ui/uStatus.h"

namespace fs = std::filesystem;

namespace {

// The install command, driven from the main window's menu.
class Install : public testsupport::WindowFixture {
public:
    // Clicks through the window the way a user would, so start() and chooseCar() must have run and
    // the list must hold "red". It is public because the UntidyCase callbacks, which are not
    // members, call it through an Install&.
    void installRed() {
        clickEntry(fMain->ListBox1, "red");
        fMain->CopySkin1->trigger();
    }
    // Sets the main window's value directly, with no folder dialog. Installs and tooltips asked
    // for afterwards go by the new folder, while the car and skin chosen in the window are left
    // alone.
    void pickGameFolder(const fs::path& folder) { fMain->GameDir.assign(folder.string()); }

protected:
    void SetUp() override {
        // The base goes first, as the lines below build on its tree.
        WindowFixture::SetUp();
        tree.folder("lib");
        tree.folder("game/Cars/car/textures");
        // The library is the working directory: the relative "settings.dat" below lands in lib,
        // and a test that moved elsewhere would look for its skins in the wrong place.
        fs::current_path(tree / "lib");
        tree.file("lib/no_screen.jpg");
        // Red has one file at the top and one in a subfolder, and blue shares no path with red.
        // Installing blue after red therefore replaces nothing, and a test can tell whose lines
        // and files it sees.
        tree.file("lib/car/red/a.ini", "red a");
        tree.file("lib/car/red/textures/t.dds", "red t");
        tree.file("lib/car/blue/b.ini", "blue b");
        core::GameDirRecord record;
        record.assign((tree / "game").string());
        core::saveSettings(record, "settings.dat");
    }
};

TEST_F(Install, WithoutAChosenSkinShowsAnEmptyStatusWindowAndTheMessage) {
    start();
    fMain->CopySkin1->trigger();
    EXPECT_TRUE(fMain->fStatus->isVisible());
    EXPECT_TRUE(statusLines().isEmpty());
    EXPECT_EQ(dialogs.messages, QStringList{"An Error Occured!"});
    EXPECT_TRUE(dialogs.reports.isEmpty());

    // The messages add up over a test, so without this the second check would find two of them
    // instead of one.
    dialogs.clear();
    chooseCar("car");
    fMain->CopySkin1->trigger();
    EXPECT_TRUE(statusLines().isEmpty());
    EXPECT_EQ(dialogs.messages, QStringList{"An Error Occured!"});
    // Only the folder SetUp made is there: the failed installs left nothing in the game.
    EXPECT_EQ(testsupport::namesIn(tree / "game/Cars/car"), std::vector<std::string>{"textures"});
    // No override cursor may remain after an install, on the failing path here as on the
    // successful one further down.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The warnings Qt's log gets while it lives.
class LoggedWarnings {
public:
    // Qt hands back the handler that was in place, which the destructor needs to restore it.
    // Objects of this class must therefore end in the reverse order of their creation.
    LoggedWarnings() { previous_ = qInstallMessageHandler(&LoggedWarnings::record); }
    ~LoggedWarnings() {
        // The handler is put back before the list is emptied, so no late warning can slip in and
        // show up for the next object.
        qInstallMessageHandler(previous_);
        warnings().clear();
    }
    // Qt's handler is a plain function with no object to reach, so the list is static and shared
    // by every instance.
    static QStringList& warnings() {
        static QStringList logged;
        return logged;
    }

private:
    // Messages of other types are dropped while this is in place, and warnings are not passed on
    // to the earlier handler.
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtWarningMsg) warnings() << message;
    }
    QtMessageHandler previous_;
};

TEST_F(Install, AFailedInstallLogsWhatFailedBehindTheMessage) {
    start();
    chooseCar("car");
    // Created after the window and the car are set up, so the warnings of those steps stay out of
    // the list.
    LoggedWarnings log;
    fMain->CopySkin1->trigger();
    EXPECT_EQ(dialogs.messages, QStringList{"An Error Occured!"});
    EXPECT_TRUE(dialogs.reports.isEmpty());
    // With a car but no skin chosen the selected index is -1, which the logged text carries. The
    // user sees just the general message.
    EXPECT_TRUE(log.warnings().contains("Install Skin To Glarv Dir failed: List index out of bounds (-1)"))
        << log.warnings().join('\n').toStdString();
}

TEST_F(Install, ListsEveryFileAndASecondInstallClearsTheFirst) {
    start();
    chooseCar("car");
    clickEntry(fMain->ListBox1, "red");
    fMain->CopySkin1->trigger();
    EXPECT_TRUE(fMain->fStatus->isVisible());
    // A line names the file without its folder: textures/t.dds shows as "Copied t.dds".
    EXPECT_EQ(statusLines(), (QStringList{"Copied a.ini", "Copied t.dds"}));
    EXPECT_EQ(testsupport::readFile(tree / "game/Cars/car/textures/t.dds"), "red t");
    EXPECT_TRUE(dialogs.messages.isEmpty());

    clickEntry(fMain->ListBox1, "blue");
    fMain->CopySkin1->trigger();
    // One line, not three: the lines of red's install are gone before blue's are added.
    EXPECT_EQ(statusLines(), QStringList{"Copied b.ini"});
    EXPECT_EQ(testsupport::readFile(tree / "game/Cars/car/a.ini"), "red a") << "files of the earlier skin stay";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(Install, TheGamesOwnFilesAreASkinOfTheCarAndTheLastInstalledSkinSaysSo) {
    // Differs from red's a.ini, so the install has a file of the game's own to keep before
    // replacing it.
    tree.file("game/Cars/car/a.ini", "the game's a");
    start();
    chooseCar("car");
    // Looks the row up and asks the model anew at each call, since rows move when the list is
    // refilled and the text depends on the game's present state. A skin that is not listed gives
    // an empty text as well, hence the check of the row before "Original" is used.
    const auto toolTipOf = [&](const char* skin) {
        return fMain->ListBox1->model()->index(fMain->ListBox1->rowOf(skin), 0).data(Qt::ToolTipRole).toString();
    };
    EXPECT_EQ(toolTipOf("red"), "");
    clickEntry(fMain->ListBox1, "red");
    fMain->CopySkin1->trigger();
    EXPECT_EQ(statusLines(), (QStringList{"Copied a.ini", "Copied t.dds"}));
    EXPECT_TRUE(toolTipOf("red").startsWith("Installed in the game on ")) << toolTipOf("red").toStdString();
    EXPECT_EQ(toolTipOf("blue"), "");

    // The kept files show as a skin the next time the car is chosen.
    fMain->ComboBox1Select(fMain->ComboBox1);
    ASSERT_GE(fMain->ListBox1->rowOf("Original"), 0);
    EXPECT_EQ(testsupport::readFile(tree / "lib/car/Original/a.ini"), "the game's a");
    clickEntry(fMain->ListBox1, "Original");
    EXPECT_TRUE(dialogs.reports.isEmpty());
    fMain->CopySkin1->trigger();
    // The game had no t.dds of its own before red came, so the kept skin consists of a.ini alone.
    EXPECT_EQ(statusLines(), QStringList{"Copied a.ini"});
    EXPECT_EQ(testsupport::readFile(tree / "game/Cars/car/a.ini"), "the game's a");
    EXPECT_TRUE(toolTipOf("Original").startsWith("Installed in the game on "));
    // The note belongs to the last install alone: it has moved from red to Original.
    EXPECT_EQ(toolTipOf("red"), "");
    // Not once the game's file has changed; whose files it keeps, always.
    tree.file("game/Cars/car/a.ini", "a game update's a");
    // The text changes without the car being chosen again, so it is worked out when asked for,
    // from the file as it is now.
    EXPECT_EQ(toolTipOf("Original"),
              "The game's own files of this car from the game folder \"game\", the one picked now");
    // Another game folder picked: the kept folder is not its.
    tree.folder("other game/Cars/car");
    fMain->GameDir.assign((tree / "other game").string());
    EXPECT_EQ(toolTipOf("Original"),
              "The game's own files of this car from the game folder \"game\", not the one picked now");
}

// A game file that can't be kept stays, and once the lines are all there one
// message, which waits for nothing, says which, why and what to do.
TEST_F(Install, AGameFileThatCantBeKeptIsNotReplacedAndAMessageSaysWhyAfterwards) {
    SKIP_ON_WINDOWS("the library is made read-only by POSIX rights");
    tree.file("game/Cars/car/a.ini", "the game's a");
    // Gives everyone full rights to all that is in the tree, so that in the unprivileged scope
    // below lib/car is the one place that refuses a write.
    for (auto it = fs::recursive_directory_iterator(tree.root()); it != fs::recursive_directory_iterator(); ++it)
        fs::permissions(it->path(), fs::perms::all);
    start();
    chooseCar("car");
    const auto messageBoxes = [this] {
        QStringList texts;
        // Counts visible boxes only, as a closed one may still be a child of the window. These
        // boxes are looked for here because the fixture's dialogs.messages does not get them.
        for (auto* box : fMain->findChildren<QMessageBox*>()) {
            if (box->isVisible()) texts << box->text();
        }
        return texts;
    };
    // Blue brings no a.ini, so nothing of the game's has to be kept and no message may appear.
    clickEntry(fMain->ListBox1, "blue");
    fMain->CopySkin1->trigger();
    EXPECT_EQ(statusLines(), QStringList{"Copied b.ini"});
    EXPECT_EQ(messageBoxes(), QStringList{});

    clickEntry(fMain->ListBox1, "red");
    // Read and search rights without write: the skins can still be listed and copied from, but no
    // Original folder can be made in lib/car.
    fs::permissions(tree / "lib/car",
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    {
        // Ends before the rights are put back below, which the unprivileged user might not be
        // allowed to do.
        testsupport::UnprivilegedScope nobody;
        fMain->CopySkin1->trigger();
    }
    fs::permissions(tree / "lib/car", fs::perms::all);
    // One refused file does not stop the install. The game has no t.dds, so there is nothing to
    // keep first and it is copied.
    EXPECT_EQ(statusLines(), (QStringList{"Error a.ini", "Copied t.dds"}));
    EXPECT_EQ(testsupport::readFile(tree / "game/Cars/car/a.ini"), "the game's a");
    EXPECT_EQ(messageBoxes(), QStringList{"The library folder of car is read-only, or you may not write into it: 1 "
                                          "of the game's files could not be kept, so it was not replaced (a.ini). "
                                          "Give it write rights, or move the library to a folder you may write "
                                          "into, and install again."});
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_FALSE(fs::exists(tree / "lib/car/Original"));

    // Writable again, the same install keeps the file and says nothing more.
    for (auto* box : fMain->findChildren<QMessageBox*>()) box->close();
    // Red is still the selected entry, so the command can be repeated without a click.
    fMain->CopySkin1->trigger();
    EXPECT_EQ(statusLines(), (QStringList{"Copied a.ini", "Copied t.dds"}));
    EXPECT_EQ(messageBoxes(), QStringList{});
    EXPECT_EQ(testsupport::readFile(tree / "lib/car/Original/a.ini"), "the game's a");
}

// An "Error" line says why in its tooltip; the lines stay as they are.
TEST_F(Install, AnErrorLinesTooltipSaysWhyTheFileWasNotReplaced) {
    // The test rests on a read-only file refusing to be written. Where that does not hold, it is
    // skipped with the reason.
    if (const std::string why = testsupport::readOnlyIgnoredReason(); !why.empty()) GTEST_SKIP() << why;
    tree.file("game/Cars/car/a.ini", "the game's a");
    // Only the game's file is locked; the library stays writable, so the refusal comes from
    // replacing the file and not from keeping it.
    fs::permissions(tree / "game/Cars/car/a.ini", fs::perms::owner_read);
    start();
    chooseCar("car");
    installRed();
    fs::permissions(tree / "game/Cars/car/a.ini", fs::perms::owner_all);
    EXPECT_EQ(statusLines(), (QStringList{"Error a.ini", "Copied t.dds"}));
    QStringList tips;
    for (int row = 0; row < fMain->fStatus->ListBox1->count(); ++row)
        tips << fMain->fStatus->ListBox1->item(row)->toolTip();
    // Tips are compared in row order: the reason on the "Error" line, and an empty one on the
    // "Copied" line.
    EXPECT_EQ(tips, (QStringList{"The game's file is read-only. Make it writable (clear Read-only in its properties) "
                                 "and install again.",
                                 ""}));
    EXPECT_EQ(testsupport::readFile(tree / "game/Cars/car/a.ini"), "the game's a");
}

// Keeping reads the game's file: one the running game holds open can't be
// kept, and the message says so rather than blaming the library.
TEST(UnkeptFilesMessage, NamesTheGameHoldingItsFiles) {
    core::UnkeptFiles unkept;
    unkept.names = {"a.ini", "b.ini"};
    // The reason itself says nothing specific, so the text about another program must come from
    // the error code below.
    unkept.reason = core::KeepFailure::Other;
    unkept.error = std::error_code(32, platform::ioCategory());  // ERROR_SHARING_VIOLATION
    // Two names give the plural, "they were not replaced"; the single a.ini in the read-only
    // library test gives "it was".
    EXPECT_EQ(unkeptFilesMessage(unkept, "car"),
              "Another program, the game if it is running, is using the game's files of car: 2 of the game's files "
              "could not be kept, so they were not replaced (a.ini, b.ini). Close the game, and install again.");
}

TEST_F(Install, StatusWindowComesUpWithTheFocusOnCloseAndTabGoesToTheList) {
    start();
    chooseCar("car");
    clickEntry(fMain->ListBox1, "red");
    fMain->CopySkin1->trigger();
    // Not qWaitForWindowActive: a window owned by the active one counts as active.
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == fMain->fStatus.get(); }));
    EXPECT_EQ(QApplication::focusWidget(), fMain->fStatus->Button1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), fMain->fStatus->ListBox1);
    // The tab order is a ring of two, button and list, so a second Tab is back at the button, and
    // Backtab from there reaches the list again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), fMain->fStatus->Button1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), fMain->fStatus->ListBox1);
}

TEST_F(Install, StatusWindowClosedBetweenInstallsComesBackCleared) {
    start();
    chooseCar("car");
    clickEntry(fMain->ListBox1, "red");
    fMain->CopySkin1->trigger();
    // Closing hides the window but keeps the object: the same fStatus is used by the next install.
    QTest::mouseClick(fMain->fStatus->Button1, Qt::LeftButton);
    ASSERT_FALSE(fMain->fStatus->isVisible());
    // With the car's folder gone from the game neither file can be copied, and the last check
    // holds that the install does not create the folder itself.
    fs::remove_all(tree / "game/Cars/car");
    fMain->CopySkin1->trigger();
    EXPECT_TRUE(fMain->fStatus->isVisible());
    // Two lines in all, so the "Copied" lines from before the window was closed are gone.
    EXPECT_EQ(statusLines(), (QStringList{"Error a.ini", "Error t.dds"}));
    EXPECT_FALSE(fs::exists(tree / "game/Cars/car"));
}

// Libraries less tidy than the tool leaves them, installed through the
// window: every file is copied, and every file the game had, kept before or
// now, is somewhere in the car's library folder.
struct UntidyCase {
    // Names the case in the test's name and is also compared in the test body to skip the link
    // case on Windows, so a change of that text must be made in both places.
    const char* what;
    std::function<void(testsupport::TempTree&)> before;            // before the window starts
    // May be empty, in which case the test goes straight to the final install.
    std::function<void(Install&, testsupport::TempTree&)> during;  // then, through the window
    // Contents and not paths, so a case does not fix where in the library a file is kept.
    std::vector<std::string> kept;                                 // contents the car's library folder must hold
};

class UntidyLibrary : public Install, public ::testing::WithParamInterface<UntidyCase> {};

// Every file's contents under `folder`.
std::set<std::string> contentsUnder(const fs::path& folder) {
    // A set drops paths and repeats: two files with the same contents count once.
    std::set<std::string> contents;
    for (const auto& file : testsupport::filesUnder(folder)) contents.insert(testsupport::readFile(folder / file));
    return contents;
}

const UntidyCase kUntidyCases[] = {
    {.what = "a dangling link named Original",
     .before =
         [](testsupport::TempTree& tree) {
             tree.file("game/Cars/car/a.ini", "stock a");
             // Nothing exists at the link's target, so the name Original is taken in the library
             // but leads nowhere.
             fs::create_directory_symlink(tree / "moved away/Original", tree / "lib/car/Original");
         },
     .during = {},
     .kept = {"stock a"}},
    {.what = "a second game folder",
     .before =
         [](testsupport::TempTree& tree) {
             tree.file("game/Cars/car/a.ini", "stock a");
             tree.file("second game/Cars/car/a.ini", "second stock a");
             tree.file("second game/Cars/car/textures/t.dds", "second stock t");
         },
     .during =
         [](Install& t, testsupport::TempTree& tree) {
             // The first install keeps "stock a". The final one goes to the second game, whose
             // a.ini has the same path but other contents, so both versions have to be held side
             // by side.
             t.installRed();
             t.pickGameFolder(tree / "second game");
         },
     .kept = {"stock a", "second stock a", "second stock t"}},
    {.what = "a lost record and a game file changed by hand",
     .before = [](testsupport::TempTree& tree) { tree.file("game/Cars/car/a.ini", "stock a"); },
     .during =
         [](Install& t, testsupport::TempTree& tree) {
             t.installRed();
             // Without the record the library no longer says what was installed. The a.ini written
             // next matches neither red's nor the kept one, so it must be kept besides "stock a".
             fs::remove(tree / "lib/car/.glarv-installed");
             tree.file("game/Cars/car/a.ini", "a by hand");
         },
     .kept = {"stock a", "a by hand"}},
};

TEST_P(UntidyLibrary, InstallsEveryFileAndKeepsEveryFileTheGameHad) {
    testsupport::Watchdog watchdog(60);
    const UntidyCase& c = GetParam();
    if (c.what == std::string("a dangling link named Original")) {
        SKIP_ON_WINDOWS("a symbolic link needs rights there");
    }
    // Runs before start(), so the window meets the untidy library from the beginning.
    c.before(tree);
    start();
    chooseCar("car");
    if (c.during) c.during(*this, tree);
    installRed();
    EXPECT_EQ(statusLines(), (QStringList{"Copied a.ini", "Copied t.dds"}));
    // Taken from the window and not from the tree, as a case may have picked another folder: for
    // "a second game folder" the files checked are that game's.
    const fs::path game = fs::path(fMain->GameDir.value()) / "Cars/car";
    EXPECT_EQ(testsupport::readFile(game / "a.ini"), "red a");
    EXPECT_EQ(testsupport::readFile(game / "textures/t.dds"), "red t");
    // Covers the whole car folder, the skins included, so the contents a case lists must differ
    // from those of red and blue to prove anything.
    const auto kept = contentsUnder(tree / "lib/car");
    for (const auto& content : c.kept) EXPECT_TRUE(kept.count(content)) << "\"" << content << "\" is kept nowhere";
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, UntidyLibrary, ::testing::ValuesIn(kUntidyCases), testsupport::NamedByWhat());

}  // namespace
