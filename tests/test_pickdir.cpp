// The directory picker and the pick sequence of the main window, driven with
// mouse and key events on a temporary home and desktop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/folders.h"
#include "ui/folder_tree.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/Portable.h"
#include "tests/support/TempTree.h"
#include "core/shared/settings.h"
#include "ui/uMain.h"
#include "ui/uPickDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempTree;

// Sets an environment variable for the span of a test.
class ScopedEnv {
public:
    // Keeps the current value, if there is one, before overwriting it. old_ stays empty for a
    // variable that was not set, so the destructor can tell "was unset" from "was set to an empty
    // value" and put back exactly the state it found.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
        qputenv(name, QByteArray::fromStdString(value));
    }
    ~ScopedEnv() {
        if (old_) qputenv(name_, *old_);
        else qunsetenv(name_);
    }

private:
    // Held as a pointer, not a copy, and read again in the destructor, so the name must outlive
    // the object; the string literals passed here do.
    const char* name_;
    std::optional<QByteArray> old_;
};

// Reads the items that exist at the time and expands nothing, so the result shows what a listing
// has put into the tree and in what order.
QStringList namesUnder(const QTreeWidgetItem* parent) {
    QStringList names;
    for (int i = 0; i < parent->childCount(); ++i) names << parent->child(i)->text(0);
    return names;
}

// Looks at direct children only and compares the whole name, case included. A null result means
// the folder was not listed, which some tests check for; the callers that pass the result straight
// on rely on the folder being there.
QTreeWidgetItem* childNamed(QTreeWidgetItem* parent, const QString& name) {
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == name) return parent->child(i);
    }
    return nullptr;
}

// A double click as the system delivers it: press and release, then the
// double-click press and its release.
void doubleClickAt(QTreeWidget& tree, QPoint pos, Qt::KeyboardModifiers modifiers = {}) {
    // Item views take their mouse events on the viewport, and visualItemRect() gives positions in
    // its coordinates, so the events go there and not to the tree widget itself.
    QWidget* viewport = tree.viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, modifiers, pos);
    QTest::mouseDClick(viewport, Qt::LeftButton, modifiers, pos);
    QTest::mouseRelease(viewport, Qt::LeftButton, modifiers, pos);
}

QPoint centreOf(QTreeWidget& tree, QTreeWidgetItem* item) {
    // Scrolling comes first: it opens collapsed parents and brings the row into view. A rectangle
    // read before it could lie outside the viewport or be out of date once the view has moved.
    tree.scrollToItem(item);
    return tree.visualItemRect(item).center();
}

void doubleClick(QTreeWidget& tree, QTreeWidgetItem* item) { doubleClickAt(tree, centreOf(tree, item)); }

void click(QTreeWidget& tree, QTreeWidgetItem* item, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, modifiers, centreOf(tree, item));
}

// A point of the tree's area below its last folder.
QPoint emptySpace(QTreeWidget& tree) { return {tree.viewport()->width() / 2, tree.viewport()->height() - 4}; }

// Builds the expected bytes of a settings record: one length byte, the text, then filler up to
// kRecordSize. "/games/old" gives a first byte of 10, the path in bytes 1 to 10 and filler from
// byte 11 on. The value must fit behind the length byte, or the string would grow past the record
// size. A filler other than zero shows whether the unused positions survive a load and a save.
std::string settingsRecord(const std::string& value, char filler = '\0') {
    std::string record(core::kRecordSize, filler);
    record[0] = static_cast<char>(value.size());
    record.replace(1, value.size(), value);
    return record;
}

// Gives each test a home with a known desktop and a separate working folder. A test first arranges
// folders and settings.dat, then calls createWindows(), which reads both, and then either shows
// the picker directly or goes through pick() for the whole sequence of the menu action.
class PickDir : public ::testing::Test {
protected:
    // Must be declared before the two environment members, because members are initialised in
    // order of declaration and both of those read home.root(). On destruction the order is
    // reversed, so the variables are restored before this tree goes.
    TempTree home;
    TempTree work;
    ScopedEnv homeEnv{"HOME", home.root().string()};
    // No user-dirs.dirs there: the desktop is $HOME/Desktop.
    ScopedEnv configEnv{"XDG_CONFIG_HOME", (home.root() / ".config").string()};
    // Empty until createWindows() is called, so that a test can still change the folders and the
    // settings file that the window reads while it is built.
    std::unique_ptr<TfMain> mainWindow;
    TfPickDir* picker = nullptr;  // the main window's

    fs::path desktop() const { return home.root() / "Desktop"; }
    std::string desktopPath(const std::string& relative = {}) const {
        return relative.empty() ? desktop().string() : (desktop() / relative).string();
    }

    void SetUp() override {
        // Windows takes the home and desktop folders from the user's profile,
        // not from these variables; test_folders and test_win32 cover its listing.
        SKIP_ON_WINDOWS("places the home and desktop folders through HOME and XDG_CONFIG_HOME");
        // Exists so that a test can write user-dirs.dirs into it, since opening a file for writing
        // makes no folder. It is also a hidden folder that listings of the home folder have to
        // leave out.
        home.folder(".config");
        home.folder("Documents");
        // Each name stands for a case of the listing: "alpha" and "Beta" for order regardless of
        // case, "Gamma 9" and "Gamma 10" for numbers ordered by value, "Empty" and "Gamma 9" for
        // rows with nothing visible inside, ".hidden" and ".secret" for folders left out at two
        // levels.
        for (const char* folder : {"Desktop/alpha", "Desktop/Beta/Sub", "Desktop/Beta/.secret", "Desktop/Gamma 10",
                                   "Desktop/Gamma 9/.only-hidden", "Desktop/Empty", "Desktop/.hidden/Inside"}) {
            home.folder(folder);
        }
        home.file("Desktop/notes.txt", "not a folder");
        // The tests write work / "settings.dat" and read plain "settings.dat" as the same file,
        // which holds only while the work folder is the current directory.
        work.enter();
    }

    void TearDown() override {
        // The picker belongs to the main window, so the borrowed pointer is dropped before the
        // window is destroyed. Doing this here also ends the window while the temporary folders
        // and the environment variables are still in place.
        picker = nullptr;
        mainWindow.reset();
    }

    // The main window, which loads settings.dat and then makes the picker, as at start-up.
    void createWindows() {
        mainWindow = std::make_unique<TfMain>();
        picker = mainWindow->fPickDir.get();
        // Cleared after the window is built, so that later checks on messages and reports see only
        // what the test's own actions caused.
        testsupport::dialogs().clear();
    }
    const core::GameDirRecord& gameDir() const { return mainWindow->GameDir; }

    FolderTree& tree() { return *picker->ShellTreeView1; }
    QTreeWidgetItem* top() { return tree().topLevelItem(0); }
    QTreeWidgetItem* onDesktop(const QString& name) { return childNamed(top(), name); }

    // Action > Pick Glarv Dir; `whileShown` acts on the picker once it is up
    // and is expected to close it.
    void pick(const std::function<void(FolderTree&)>& whileShown) {
        // trigger() below returns only once the modal picker has closed, so nothing written after
        // it could act on the open picker. The callback therefore runs from a timer, inside the
        // event loop that the picker keeps going.
        bool acted = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The first ticks may come before the picker is up. The flag is set before the
            // callback runs, because the callback can process events itself and a further tick
            // would otherwise start it a second time.
            if (acted || !picker->isVisible()) return;
            acted = true;
            EXPECT_EQ(QApplication::activeModalWidget(), picker);
            whileShown(tree());
            // A callback that leaves the picker open would keep trigger() from returning and hang
            // the whole run, so this records a failure and closes the picker.
            if (picker->isVisible()) {
                ADD_FAILURE() << "the picker is still open";
                picker->reject();
            }
        });
        poll.start(5);
        mainWindow->PickGlarvDir1->trigger();
        poll.stop();
        // Without this check a menu action that never opened the picker would pass, since none of
        // the expectations inside the callback would have run.
        EXPECT_TRUE(acted) << "the picker was never shown";
        EXPECT_FALSE(picker->isVisible());
        // Holds for a pick as well as for a plain close: a chosen folder shows in GameDir, not in
        // the dialog's result.
        EXPECT_EQ(picker->result(), QDialog::Rejected);
    }

    QString label() const { return mainWindow->Label1->text(); }
};

TEST_F(PickDir, FirstShowingHasTheDesktopExpandedAndSelectedAndTakesItOnADoubleClick) {
    createWindows();
    pick([&](FolderTree& shown) {
        ASSERT_EQ(shown.topLevelItemCount(), 1);
        QTreeWidgetItem* desk = shown.topLevelItem(0);
        EXPECT_EQ(desk->text(0), "Desktop");
        EXPECT_TRUE(desk->isExpanded());
        EXPECT_EQ(shown.selectedItems(), QList<QTreeWidgetItem*>{desk});
        // The computer and the home folder first, then the desktop's visible
        // folders in the order a file manager gives them.
        const QString homeName = QString::fromStdString(home.root().filename().string());
        // A plain byte order would put "Beta" before "alpha" and "Gamma 10" before "Gamma 9". The
        // file notes.txt and the folder .hidden must not appear at all.
        EXPECT_EQ(namesUnder(desk),
                  (QStringList{"Computer", homeName, "alpha", "Beta", "Empty", "Gamma 9", "Gamma 10"}));
        // Expand buttons only where there are folders to show.
        EXPECT_EQ(onDesktop("Beta")->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        // Compared with "not ShowIndicator" because Qt has two other policies, and either of them
        // leaves a childless row without a button. "Gamma 9" does hold a folder, but a hidden one,
        // which doesn't count.
        EXPECT_NE(onDesktop("Empty")->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        EXPECT_NE(onDesktop("Gamma 9")->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        EXPECT_EQ(childNamed(desk, homeName)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        doubleClick(shown, desk);
    });
    EXPECT_EQ(gameDir().value(), desktopPath());
    // No settings.dat exists before this test, so the positions after the path are expected to be
    // zero, the default filler.
    EXPECT_EQ(testsupport::readFile("settings.dat"), settingsRecord(desktopPath()));
    EXPECT_EQ(label(), QString::fromStdString("GlarvDir: " + desktopPath()));
    EXPECT_TRUE(testsupport::dialogs().reports.isEmpty());
}

TEST_F(PickDir, TheTreeFillsTheWholeWindowAtEverySize) {
    createWindows();
    picker->show();
    // The size the window starts with, then one larger and one smaller, so that a layout which
    // only grows, or a fixed or minimum size, would show up.
    for (const QSize size : {picker->size(), QSize(700, 520), QSize(300, 200)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        picker->resize(size);
        EXPECT_EQ(picker->size(), size) << "the frame doesn't resize";
        EXPECT_EQ(tree().geometry(), picker->rect());
        // Nothing of the window's own lies over the tree's lower-right corner.
        QWidget* corner = picker->childAt(picker->width() - 1, picker->height() - 1);
        // childAt() returns the innermost widget, which may be a part of the tree such as its
        // viewport, so descendants of the tree count too. The geometry check above would not
        // notice another widget lying on top of it.
        EXPECT_TRUE(corner == &tree() || tree().isAncestorOf(corner))
            << (corner ? corner->metaObject()->className() : "nothing");
    }
}

// The home folder appears once: as the top node, holding the computer and
// its own folders.
TEST_F(PickDir, WithoutADesktopFolderTheHomeFolderIsOnTopOnce) {
    // Removed before the windows are made, because the top node is settled while they are built.
    fs::remove_all(desktop());
    createWindows();
    const QString homeName = QString::fromStdString(home.root().filename().string());
    EXPECT_EQ(top()->text(0), homeName);
    EXPECT_TRUE(top()->isExpanded());
    EXPECT_EQ(namesUnder(top()), (QStringList{"Computer", "Documents"}));
}

TEST_F(PickDir, ADesktopThatIsTheHomeFolderListsItOnce) {
    // The trailing slash makes the configured path differ in spelling from the home folder's own
    // path, yet both must be recognised as one folder. Otherwise the home folder would be listed
    // again beneath itself. The real "Desktop" folder then counts as an ordinary folder of the
    // home.
    std::ofstream(home / ".config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/\"\n";
    createWindows();
    const QString homeName = QString::fromStdString(home.root().filename().string());
    EXPECT_EQ(top()->text(0), homeName);
    EXPECT_EQ(namesUnder(top()), (QStringList{"Computer", "Desktop", "Documents"}));
}

TEST_F(PickDir, TheSelectedFolderShowsTheOpenFolderIcon) {
    createWindows();
    picker->show();
    const QImage open = tree().style()->standardIcon(QStyle::SP_DirOpenIcon).pixmap(16).toImage();
    const QImage closed = QFileIconProvider().icon(QAbstractFileIconProvider::Folder).pixmap(16).toImage();
    // With identical pictures the comparisons below could not tell a selected row from an
    // unselected one, so the test would prove nothing.
    if (open == closed) GTEST_SKIP() << "the icon theme has no open folder of its own";
    const auto shown = [](QTreeWidgetItem* item) { return item->icon(0).pixmap(16).toImage(); };

    click(tree(), onDesktop("alpha"));
    EXPECT_EQ(shown(onDesktop("alpha")), open);
    EXPECT_EQ(shown(onDesktop("Beta")), closed);
    click(tree(), onDesktop("Beta"));
    EXPECT_EQ(shown(onDesktop("alpha")), closed);
    EXPECT_EQ(shown(onDesktop("Beta")), open);
    // Beta is collapsed, so the next row down is its sibling "Empty". This covers a selection
    // moved by the keyboard, where no mouse event reaches the tree.
    QTest::keyClick(&tree(), Qt::Key_Down);
    EXPECT_EQ(shown(onDesktop("Beta")), closed);
    EXPECT_EQ(shown(onDesktop("Empty")), open);
    // The desktop and the computer keep icons of their own.
    const QImage computer = shown(onDesktop("Computer"));
    click(tree(), onDesktop("Computer"));
    EXPECT_EQ(shown(onDesktop("Computer")), computer);
    EXPECT_EQ(shown(onDesktop("Empty")), closed);
}

// A link to a folder, say, has an icon of its own, and keeps it when selected.
TEST_F(PickDir, EachFolderShowsTheIconProvidersIconForIt) {
    fs::create_directory_symlink(desktop() / "alpha", desktop() / "linked");
    createWindows();
    picker->show();
    const QFileIconProvider provider;
    const auto providers = [&](const std::string& path) {
        return provider.icon(QFileInfo(QString::fromStdString(path))).pixmap(16).toImage();
    };
    const auto shown = [](QTreeWidgetItem* item) { return item->icon(0).pixmap(16).toImage(); };
    const QImage plain = provider.icon(QAbstractFileIconProvider::Folder).pixmap(16).toImage();
    if (providers(desktopPath("linked")) == plain) GTEST_SKIP() << "the icon theme draws a link as a plain folder";

    ASSERT_NE(onDesktop("linked"), nullptr);
    EXPECT_EQ(shown(onDesktop("linked")), providers(desktopPath("linked")));
    EXPECT_EQ(shown(onDesktop("alpha")), providers(desktopPath("alpha")));
    click(tree(), onDesktop("linked"));
    EXPECT_EQ(shown(onDesktop("linked")), providers(desktopPath("linked")));
}

TEST_F(PickDir, AFolderIsListedOnceWithoutHiddenFoldersOrFiles) {
    createWindows();
    picker->show();
    // Made after the desktop was listed, so it must not turn up; the check comes at the end of the
    // second expansion, when a renewed listing would have had its chance.
    home.folder("Desktop/Made later");
    QTreeWidgetItem* beta = onDesktop("Beta");
    click(tree(), beta);
    QTest::keyClick(&tree(), Qt::Key_Right);
    ASSERT_TRUE(beta->isExpanded());
    EXPECT_EQ(namesUnder(beta), QStringList{"Sub"});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the wait cursor stays after the listing";

    // Added between two expansions of the same folder. Collapsing and expanding again must show
    // the items of the first listing and not read the disk a second time.
    home.folder("Desktop/Beta/Also later");
    QTest::keyClick(&tree(), Qt::Key_Left);
    ASSERT_FALSE(beta->isExpanded());
    QTest::keyClick(&tree(), Qt::Key_Right);
    ASSERT_TRUE(beta->isExpanded());
    EXPECT_EQ(namesUnder(beta), QStringList{"Sub"});
    EXPECT_EQ(onDesktop("Made later"), nullptr);

    // The home folder's hidden folders stay out too.
    QTreeWidgetItem* homeNode = top()->child(1);
    homeNode->setExpanded(true);
    EXPECT_EQ(namesUnder(homeNode), QStringList{"Desktop"} << "Documents");
}

TEST_F(PickDir, ExpandingAFolderWhoseFoldersAreGoneRemovesItsExpandButton) {
    createWindows();
    picker->show();
    // Beta itself remains and still holds .secret. The expansion therefore reads an existing
    // folder with nothing visible in it, which has to end without a button and without any
    // message.
    fs::remove_all(desktop() / "Beta" / "Sub");
    QTreeWidgetItem* beta = onDesktop("Beta");
    ASSERT_EQ(beta->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    click(tree(), beta);
    QTest::keyClick(&tree(), Qt::Key_Right);
    EXPECT_EQ(beta->childCount(), 0);
    EXPECT_NE(beta->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_TRUE(testsupport::dialogs().messages.isEmpty());
    EXPECT_TRUE(testsupport::dialogs().reports.isEmpty());
}

TEST_F(PickDir, AFolderDeletedAfterItWasListedIsStillTaken) {
    createWindows();
    // Deleted after the listing, so its row is still there. The double click takes the path that
    // the row stands for, without requiring the folder to exist, and reports no error.
    fs::remove_all(desktop() / "Beta");
    pick([&](FolderTree& shown) { doubleClick(shown, onDesktop("Beta")); });
    EXPECT_EQ(gameDir().value(), desktopPath("Beta"));
    EXPECT_EQ(onDesktop("Beta")->childCount(), 0);
    EXPECT_TRUE(testsupport::dialogs().reports.isEmpty());
}

TEST_F(PickDir, CtrlHShowsHiddenFoldersInListingsMadeAfterIt) {
    createWindows();
    picker->show();
    // The key switches a setting that later listings read. Beta has not been listed yet, so it
    // shows .secret; the desktop was listed when the windows were made and stays as it is. The
    // second press below switches back, so the home folder's .config is left out again.
    QTest::keyClick(&tree(), Qt::Key_H, Qt::ControlModifier);
    QTreeWidgetItem* beta = onDesktop("Beta");
    beta->setExpanded(true);
    EXPECT_EQ(namesUnder(beta), (QStringList{".secret", "Sub"}));
    // The desktop was listed before: its hidden folder stays out.
    EXPECT_EQ(onDesktop(".hidden"), nullptr);

    QTest::keyClick(&tree(), Qt::Key_H, Qt::ControlModifier);
    QTreeWidgetItem* homeNode = top()->child(1);
    homeNode->setExpanded(true);
    EXPECT_EQ(namesUnder(homeNode), (QStringList{"Desktop", "Documents"}));
}

TEST_F(PickDir, TheTreeTellsOfCtrlHWhenTheMouseRestsOnIt) {
    createWindows();
    picker->show();
    // Qt shows tooltips for widgets of the active window by default, so the mouse move must wait
    // until the picker is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(picker));
    ASSERT_FALSE(QToolTip::isVisible());
    QTest::mouseMove(tree().viewport(), centreOf(tree(), onDesktop("alpha")));
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }));
    EXPECT_TRUE(QToolTip::text().contains("Ctrl+H")) << QToolTip::text().toStdString();
    // A tooltip is shared by the whole application; left open, it could still be visible when
    // another test begins.
    QToolTip::hideText();
}

// A listing reads only the listed folder: each folder in it is looked into
// for its expand button when its row first comes into view, so what a folder
// held at the listing decides nothing for a row never shown.
TEST_F(PickDir, AFolderIsLookedIntoWhenItsRowFirstComesIntoView) {
    char name[16];
    // Sixty rows are more than the picker shows at once, which keeps the last ones out of view.
    // The two-digit names keep "Row 58" and "Row 59" next to each other at the end of the "Row"
    // folders.
    for (int i = 0; i < 60; ++i) {
        std::snprintf(name, sizeof name, "Row %02d", i);
        home.folder(std::string("Desktop/") + name);
    }
    home.folder("Desktop/Row 00/Inside");
    home.folder("Desktop/Row 58/Inside");
    createWindows();
    picker->show();
    QTreeWidgetItem* first = onDesktop("Row 00");
    QTreeWidgetItem* gone = onDesktop("Row 58");
    QTreeWidgetItem* grown = onDesktop("Row 59");
    ASSERT_TRUE(first && gone && grown);
    // The rest depends on this: if row 58 were already in view, it would have been looked into
    // before its folder is removed below.
    ASSERT_FALSE(tree().viewport()->rect().intersects(tree().visualItemRect(gone)));

    // After the listing: the rows out of view change, and so does one in view.
    fs::remove_all(desktop() / "Row 58" / "Inside");
    home.folder("Desktop/Row 59/Made later");
    fs::remove_all(desktop() / "Row 00" / "Inside");
    QCoreApplication::processEvents();
    // Row 00 keeps its button although its folder has gone, because it was looked into before the
    // change. Row 58 still has one because nobody has looked yet, and row 01, in view and empty,
    // has lost its button.
    EXPECT_EQ(first->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator) << "looked into when first shown";
    EXPECT_NE(onDesktop("Row 01")->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_EQ(gone->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator) << "looked into before it was shown";

    // Scrolling to row 59 brings its neighbours into view with it. Row 58 had a folder at the
    // listing and has none now, row 59 the reverse, so their buttons tell whether the look
    // happened now or at the listing.
    tree().scrollToItem(grown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone->childIndicatorPolicy() != QTreeWidgetItem::ShowIndicator; }));
    EXPECT_EQ(grown->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_NE(onDesktop("Row 57")->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    // Expanding lists it then, as every expansion does.
    click(tree(), grown);
    QTest::keyClick(&tree(), Qt::Key_Right);
    ASSERT_TRUE(grown->isExpanded());
    EXPECT_EQ(namesUnder(grown), QStringList{"Made later"});
    // A gesture on a row acts on the button it shows: no button, no expansion.
    click(tree(), gone);
    QTest::keyClick(&tree(), Qt::Key_Right);
    EXPECT_FALSE(gone->isExpanded());
}

// A row shown only in the expansion that listed it is looked into before a
// click reaches it, painted or not.
TEST_F(PickDir, ARowJustExpandedIntoViewIsLookedIntoBeforeAClickActsOnIt) {
    createWindows();
    picker->show();
    QTreeWidgetItem* beta = onDesktop("Beta");
    // No events are processed between this expansion and the double click, so the new row may not
    // have been painted. If Sub still had an unchecked button, the double click would expand it,
    // although it is empty.
    beta->setExpanded(true);
    QTreeWidgetItem* sub = childNamed(beta, "Sub");
    ASSERT_NE(sub, nullptr);
    doubleClick(tree(), sub);
    EXPECT_FALSE(sub->isExpanded());
    EXPECT_NE(sub->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
}

struct DoubleClickCase {
    // Becomes part of the test's name through the generator of the suite, so it must consist of
    // letters, digits and underscores, and be unique within the suite.
    const char* name;
    // Prepares the selection and does the double click; returns the GameDir expected.
    std::function<std::string(const fs::path& desktop, FolderTree&)> act;
};

// Test names must not change between runs: print a case by its name only.
void PrintTo(const DoubleClickCase& c, std::ostream* out) { *out << c.name; }

class DoubleClicks : public PickDir, public ::testing::WithParamInterface<DoubleClickCase> {};

TEST_P(DoubleClicks, TakeTheSelectedFolderAndClose) {
    createWindows();
    // A known earlier folder, so that a double click that took nothing would be noticed.
    mainWindow->GameDir.assign("/old/game");
    std::string expected;
    pick([&](FolderTree& shown) { expected = GetParam().act(desktop(), shown); });
    EXPECT_EQ(gameDir().value(), expected);
    // Only the length byte and the path are compared, since later positions keep what the record
    // held before. For "/" that means two bytes: the length 1 and the slash, with the rest of
    // "/old/game" still behind them.
    EXPECT_EQ(testsupport::readFile("settings.dat").substr(0, 1 + expected.size()),
              settingsRecord(expected).substr(0, 1 + expected.size()));
    EXPECT_EQ(label(), "GlarvDir: " + QString::fromStdString(expected));
}

INSTANTIATE_TEST_SUITE_P(
    PickDir, DoubleClicks,
    ::testing::Values(DoubleClickCase{"OnAFolder",
                                      [](const fs::path& desktop, FolderTree& tree) {
                                          doubleClick(tree, childNamed(tree.topLevelItem(0), "alpha"));
                                          return (desktop / "alpha").string();
                                      }},
                      DoubleClickCase{"OnAFolderListedByExpanding",
                                      [](const fs::path& desktop, FolderTree& tree) {
                                          QTreeWidgetItem* beta = childNamed(tree.topLevelItem(0), "Beta");
                                          beta->setExpanded(true);
                                          doubleClick(tree, childNamed(beta, "Sub"));
                                          return (desktop / "Beta" / "Sub").string();
                                      }},
                      DoubleClickCase{"OnEmptySpaceTakesTheSelectedFolder",
                                      [](const fs::path& desktop, FolderTree& tree) {
                                          click(tree, childNamed(tree.topLevelItem(0), "Gamma 10"));
                                          const QPoint below = emptySpace(tree);
                                          // Makes sure that the point really is below the last
                                          // row; on a row, the double click would select that row
                                          // and the case would test something else.
                                          EXPECT_EQ(tree.itemAt(below), nullptr);
                                          doubleClickAt(tree, below);
                                          return (desktop / "Gamma 10").string();
                                      }},
                      DoubleClickCase{"OnEmptySpaceAfterACtrlClickOnTheSelectedFolder",
                                      [](const fs::path& desktop, FolderTree& tree) {
                                          click(tree, childNamed(tree.topLevelItem(0), "alpha"));
                                          // In Qt's ordinary single selection a Ctrl+click on the
                                          // selected row deselects it. Here the row must stay
                                          // selected, or the double click on empty space would
                                          // have nothing to take. Ctrl+Space in the next case is
                                          // the keyboard form of the same toggle.
                                          click(tree, childNamed(tree.topLevelItem(0), "alpha"), Qt::ControlModifier);
                                          doubleClickAt(tree, emptySpace(tree));
                                          return (desktop / "alpha").string();
                                      }},
                      DoubleClickCase{"OnEmptySpaceAfterCtrlSpaceOnTheSelectedFolder",
                                      [](const fs::path& desktop, FolderTree& tree) {
                                          click(tree, childNamed(tree.topLevelItem(0), "alpha"));
                                          QTest::keyClick(&tree, Qt::Key_Space, Qt::ControlModifier);
                                          doubleClickAt(tree, emptySpace(tree));
                                          return (desktop / "alpha").string();
                                      }},
                      DoubleClickCase{"OnEmptySpaceAfterACtrlClickOnAnotherFolder",
                                      [](const fs::path& desktop, FolderTree& tree) {
                                          click(tree, childNamed(tree.topLevelItem(0), "alpha"));
                                          click(tree, childNamed(tree.topLevelItem(0), "Beta"), Qt::ControlModifier);
                                          doubleClickAt(tree, emptySpace(tree));
                                          return (desktop / "Beta").string();
                                      }},
                      DoubleClickCase{"WithCtrlOnTheSelectedFolder",
                                      [](const fs::path& desktop, FolderTree& tree) {
                                          click(tree, childNamed(tree.topLevelItem(0), "alpha"));
                                          doubleClickAt(tree, centreOf(tree, childNamed(tree.topLevelItem(0), "alpha")),
                                                        Qt::ControlModifier);
                                          return (desktop / "alpha").string();
                                      }},
                      DoubleClickCase{"OnTheComputer",
                                      [](const fs::path&, FolderTree& tree) {
                                          doubleClick(tree, childNamed(tree.topLevelItem(0), "Computer"));
                                          return std::string("/");
                                      }},
                      DoubleClickCase{"AfterARightClickElsewhere",
                                      [](const fs::path& desktop, FolderTree& tree) {
                                          click(tree, childNamed(tree.topLevelItem(0), "alpha"));
                                          const QPoint beta = centreOf(tree, childNamed(tree.topLevelItem(0), "Beta"));
                                          // The right click lands on Beta but must not move the
                                          // selection, so the double click on empty space still
                                          // takes alpha.
                                          QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, beta);
                                          doubleClickAt(tree, emptySpace(tree));
                                          return (desktop / "alpha").string();
                                      }}),
    [](const ::testing::TestParamInfo<DoubleClickCase>& info) { return std::string(info.param.name); });

// Only a clear() of the program's own leaves the tree without a selection.
TEST_F(PickDir, ADoubleClickWithNothingSelectedChangesNothing) {
    const std::string old = settingsRecord("/games/old", 'z');
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the window loads it.
    std::ofstream(work / "settings.dat", std::ios::binary) << old;
    createWindows();
    pick([&](FolderTree& shown) {
        shown.clearSelection();
        doubleClickAt(shown, emptySpace(shown));
        EXPECT_TRUE(picker->isVisible());
        EXPECT_EQ(gameDir().value(), "/games/old");
        picker->close();
    });
    EXPECT_EQ(gameDir().value(), "/games/old");
    EXPECT_EQ(testsupport::readFile("settings.dat"), old);
    EXPECT_TRUE(testsupport::dialogs().reports.isEmpty());
}

// The computer's drives as Windows lists them, shown by letter whatever their
// labels; a sort by the names shown would put "Alpha (F:)" first.
TEST(FolderOrder, TheComputersDrivesGoByLetter) {
    const std::vector<platform::FolderInfo> drives = {
        {"Backup (E:)", "E:\\", true}, {"Zeta (C:)", "C:\\", true}, {"Alpha (F:)", "F:\\", true}, {"D:", "D:\\", true}};
    std::vector<std::string> shown;
    // displayOrder() returns positions in the given list, not a sorted copy, so each one is looked
    // up in drives. By path the order is C, D, E, F, whatever the labels say.
    for (const std::size_t i : FolderTree::displayOrder(drives, FolderTree::Order::ByPath))
        shown.push_back(drives[i].name);
    EXPECT_EQ(shown, (std::vector<std::string>{"Zeta (C:)", "D:", "Backup (E:)", "Alpha (F:)"}));
}

// Long paths: the record holds the first 100 bytes, never half a character,
// and its positions after them keep what they held.
TEST_F(PickDir, LongPathsAreCutToTheirFirstHundredBytesWithoutSplittingACharacter) {
    struct Case {
        const char* what;
        std::size_t before;  // bytes of the path before the tail below
        const char* tail;    // ends the folder name
        std::size_t keptBytes;
    };
    // The accented letter takes two bytes. After 99 bytes it would fill positions 100 and 101, so
    // a cut at 100 would keep half of it and the result stops at 99. After 98 bytes it fills 99
    // and 100 and just fits, so all 100 are kept.
    const Case cases[] = {
        {"130 bytes", 130, "", 100},
        {"exactly 100", 100, "", 100},
        {"\xC3\xA9 across the cut", 99, "\xC3\xA9tape", 99},
        {"\xC3\xA9 ending at the cut", 98, "\xC3\xA9", 100},
    };
    const std::string base = desktopPath() + "/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The number of filler letters is an unsigned difference, which would wrap to a huge value
        // if the temporary path were longer than the wanted length. This stops the test before
        // that.
        ASSERT_LT(base.size() + 1, c.before);
        const std::string name = std::string(c.before - base.size(), 'L') + c.tail;
        // All the folders are made before the windows, because the desktop is listed once and
        // later additions would have no row to click.
        fs::create_directory(fs::path(base + name));
    }
    createWindows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string(c.before - base.size(), 'L') + c.tail;
        const std::string path = base + name;
        // Fills all 100 positions afresh for each case, so that whatever the new path doesn't
        // cover shows up as "x". In the 99-byte case exactly one "x" must remain at the end of the
        // saved record.
        mainWindow->GameDir.assign(std::string(100, 'x'));
        pick([&](FolderTree& shown) {
            QTreeWidgetItem* item = onDesktop(QString::fromStdString(name));
            ASSERT_NE(item, nullptr);
            doubleClick(shown, item);
        });
        EXPECT_EQ(gameDir().value(), path.substr(0, c.keptBytes));
        const std::string expected = settingsRecord(path.substr(0, c.keptBytes), 'x');
        EXPECT_EQ(testsupport::readFile("settings.dat"), expected);
    }
}

struct CloseCase {
    const char* name;
    std::function<void(TfPickDir&)> close;
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class ClosingWithoutAPick : public PickDir, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingWithoutAPick, RewritesTheSettingsWithTheOldFolder) {
    // 150 bytes: the load takes the first record; a rewrite leaves 101.
    const std::string old = "/games/Glarv \xC3\xA9";
    std::ofstream(work / "settings.dat", std::ios::binary) << settingsRecord(old, 'z') << std::string(49, 'q');
    createWindows();
    ASSERT_EQ(gameDir().value(), old);
    pick([&](FolderTree&) { GetParam().close(*picker); });
    EXPECT_EQ(gameDir().value(), old);
    // The "z" filler survives because the record is loaded and saved whole, while the 49 extra
    // bytes are gone because the rewrite replaces the file.
    EXPECT_EQ(testsupport::readFile("settings.dat"), settingsRecord(old, 'z'));
    EXPECT_EQ(label(), "GlarvDir: " + QString::fromStdString(old));
    EXPECT_TRUE(testsupport::dialogs().reports.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(PickDir, ClosingWithoutAPick,
                         ::testing::Values(CloseCase{"CloseBox", [](TfPickDir& p) { p.close(); }},
                                           CloseCase{"EscapeDoesNothing",
                                                     [](TfPickDir& p) {
                                                         // A QDialog closes on Escape by default. The key is
                                                         // sent to the tree and to the dialog itself, so that
                                                         // neither route closes the picker; the close()
                                                         // afterwards lets pick() return.
                                                         QTest::keyClick(p.ShellTreeView1, Qt::Key_Escape);
                                                         QTest::keyClick(&p, Qt::Key_Escape);
                                                         ASSERT_TRUE(p.isVisible());
                                                         p.close();
                                                     }},
                                           CloseCase{"EnterChoosesNothing",
                                                     [](TfPickDir& p) {
                                                         QTest::keyClick(p.ShellTreeView1, Qt::Key_Return);
                                                         ASSERT_TRUE(p.isVisible());
                                                         p.close();
                                                     }}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(PickDir, ReopeningShowsTheTreeAsItWasLeft) {
    // Enough rows to make the tree scroll; without a scroll bar the restored position would be 0
    // in any case, which the ASSERT_GT below rules out.
    for (int i = 0; i < 40; ++i) home.folder("Desktop/Beta/Sub/many " + std::to_string(i));
    createWindows();
    int scrolled = 0;
    pick([&](FolderTree& shown) {
        QTreeWidgetItem* beta = onDesktop("Beta");
        beta->setExpanded(true);
        QTreeWidgetItem* sub = childNamed(beta, "Sub");
        sub->setExpanded(true);
        click(shown, childNamed(sub, "many 7"));
        // Set after the click, since click() scrolls to its row and would move the view again.
        shown.verticalScrollBar()->setValue(shown.verticalScrollBar()->maximum());
        scrolled = shown.verticalScrollBar()->value();
        picker->close();
    });
    ASSERT_GT(scrolled, 0);
    pick([&](FolderTree& shown) {
        // Nothing is expanded or clicked in this second showing before the checks, so the state
        // they find must have been kept from the first one.
        QTreeWidgetItem* sub = childNamed(onDesktop("Beta"), "Sub");
        EXPECT_TRUE(sub->isExpanded());
        EXPECT_EQ(shown.verticalScrollBar()->value(), scrolled);
        ASSERT_EQ(shown.selectedItems().size(), 1);
        EXPECT_EQ(shown.selectedItems().front()->text(0), "many 7");
        doubleClickAt(shown, emptySpace(shown));
    });
    EXPECT_EQ(gameDir().value(), desktopPath("Beta/Sub/many 7"));
}

TEST_F(PickDir, AFailedSaveLeavesTheLabelEmptyAndKeepsTheNewFolder) {
    const std::string old = settingsRecord("/games/old");
    const fs::path settings = work / "settings.dat";
    std::ofstream(settings, std::ios::binary) << old;
    // No write bit at all: read-only, as the attribute is on Windows.
    fs::permissions(settings, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    createWindows();
    pick([&](FolderTree& shown) { doubleClick(shown, onDesktop("alpha")); });
    // The new folder stays in memory although the save failed, while the file keeps its old bytes.
    // The empty label and the single report are what tell the user.
    EXPECT_EQ(gameDir().value(), desktopPath("alpha"));
    EXPECT_EQ(label(), QString());
    EXPECT_EQ(testsupport::dialogs().reports, QStringList{"File access denied."});
    EXPECT_EQ(testsupport::readFile(settings), old);
}

}  // namespace
