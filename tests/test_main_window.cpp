/*
 * Drives the real main window with synthetic keys and clicks and checks what it lists, previews,
 * reports and installs. What start-up reads from the disk has to be in the temporary tree before
 * start() is called; the gestures come after it. Message boxes and error reports land in the
 * fixture's `dialogs`, where the tests read them back. Two parameterised suites run tables of
 * gestures, one for the skin list and one for the car list, through a common test body, so a new
 * gesture needs only a new row.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <map>

#include <jerror.h>

#include "tools/JpegWriter.h"
#include "ui/CarListBox.h"
#include "ui/PictureControl.h"
#include "ui/SkinListBox.h"
#include "tests/support/WindowFixture.h"
#include "ui/feedback.h"
#include "ui/uPickDir.h"
#include "ui/uStatus.h"

namespace fs = std::filesystem;

namespace {

// Copies the texts in row order, so that a whole list can be compared in one check and a failure
// prints both lists.
QStringList entries(const QComboBox* combo) {
    QStringList list;
    for (int i = 0; i < combo->count(); ++i) list << combo->itemText(i);
    return list;
}

QStringList entries(const SkinListBox* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names << list->textAt(i);
    return names;
}

// Keeps the order in which the iterator meets the folders, unsorted, as the window is expected to
// show them. Names pass through fromStdString, which reads UTF-8, so this does not suit folders
// whose names hold other bytes.
QStringList foldersInReaddirOrder(const fs::path& folder, bool skipHidden) {
    QStringList names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const auto name = entry.path().filename().string();
        if (entry.is_directory() && !(skipHidden && name.front() == '.')) names << QString::fromStdString(name);
    }
    return names;
}

// The car list's gestures, on the list and on its opened list of entries.
namespace carList {

// A list that stays shut is recorded as a failure, but the caller goes on, so later failures in
// the same test may only follow from this one.
void open(QComboBox& cars) {
    cars.setFocus();
    QTest::keyClick(&cars, Qt::Key_F4);
    EXPECT_TRUE(cars.view()->isVisible()) << "the list didn't open";
}

// Looks the entry up by its text and clicks the middle of its rectangle, so the list must already
// be open. For an unknown car findText gives -1 and the index is invalid; the ASSERT then leaves
// this lambda only, not the test. The lambda keeps the pointer `car`, which therefore has to
// outlive it, as a string literal does.
std::function<void(QComboBox&)> clickEntry(const char* car) {
    return [=](QComboBox& cars) {
        QAbstractItemView* opened = cars.view();
        const QModelIndex index = opened->model()->index(cars.findText(car), 0);
        ASSERT_TRUE(index.isValid()) << car;
        QTest::mouseClick(opened->viewport(), Qt::LeftButton, {}, opened->visualRect(index).center());
    };
}

// A key, or a typed letter when it is one.
void press(QWidget* widget, int key) {
    // The two kinds cannot be confused: Qt's letter keys have the upper-case codes (Qt::Key_A is
    // 0x41) and keys such as Return start at 0x01000000, while 'a' to 'z' are 0x61 to 0x7a.
    if (key >= 'a' && key <= 'z') {
        QTest::keyClick(widget, static_cast<char>(key));
    } else {
        QTest::keyClick(widget, static_cast<Qt::Key>(key));
    }
}

// Sends the keys to the list's view and not to the box, because the opened list is what takes the
// keyboard while it is up.
std::function<void(QComboBox&)> keysInOpenedList(std::vector<int> keys) {
    return [=](QComboBox& cars) {
        for (const int key : keys) press(cars.view(), key);
    };
}

// Sends the keys to the box with its list closed, where a typed letter chooses at once: 'a' typed
// on "bmw" leads to "audi".
std::function<void(QComboBox&)> keys(std::vector<int> keys) {
    return [=](QComboBox& cars) {
        for (const int key : keys) press(&cars, key);
    };
}

// Opens the list with F4, then does `then`.
std::function<void(QComboBox&)> opened(std::function<void(QComboBox&)> then) {
    // F4 has to come first, since clickEntry and keysInOpenedList both act on the view that it
    // brings up.
    return [=](QComboBox& cars) {
        open(cars);
        then(cars);
    };
}

}  // namespace carList

using StartUp = testsupport::WindowFixture;

TEST_F(StartUp, MissingSettingsShowTheMessageBeforeAnyWindow) {
    // Both flags start as true, so that a hook that never ran fails the checks below instead of
    // passing them.
    bool anyWindowVisible = true;
    bool laterWindowsExist = true;
    // The state has to be looked at while the message is up: once start() returns, all the windows
    // have been made and the main one is visible.
    dialogs.whileMessageUp = [&] {
        // The main window is still being made: the dialogs' owner is how to reach it.
        const auto* created = dynamic_cast<TfMain*>(feedback::mainWindow());
        ASSERT_NE(created, nullptr);
        anyWindowVisible = created->isVisible();
        laterWindowsExist = created->fPickDir != nullptr || created->fStatus != nullptr;
    };
    start();
    EXPECT_EQ(dialogs.messages, QStringList{"settings.dat missing, pick your Glarv-folder"});
    EXPECT_FALSE(anyWindowVisible);
    EXPECT_FALSE(laterWindowsExist);
    EXPECT_TRUE(fMain->isVisible());
    ASSERT_NE(fMain->fPickDir, nullptr);
    ASSERT_NE(fMain->fStatus, nullptr);
    EXPECT_FALSE(fMain->fPickDir->isVisible());
    EXPECT_FALSE(fMain->fStatus->isVisible());
    EXPECT_EQ(fMain->Label1->text(), "Glarv Dir: ");
    EXPECT_EQ(fMain->GameDir.value(), "");
    EXPECT_TRUE(dialogs.reports.isEmpty());
}

TEST_F(StartUp, StoredGameFolderShowsInTheLabelWithoutAMessage) {
    writeSettings("/home/me/Games/Glarv");
    start();
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(fMain->Label1->text(), "Glarv Dir: /home/me/Games/Glarv");
}

TEST_F(StartUp, AFailingCreateHandlerIsReportedAndStartUpGoesOn) {
    // No settings are written, so start-up gets to its message box, and this makes the box fail.
    // The one failure is reported, and the windows and the label still come out as they do after
    // an ordinary message.
    dialogs.failMessageBox = true;
    start();
    EXPECT_EQ(dialogs.reports, QStringList{"Out of system resources."});
    ASSERT_NE(fMain->fPickDir, nullptr);
    ASSERT_NE(fMain->fStatus, nullptr);
    EXPECT_TRUE(fMain->isVisible());
    EXPECT_EQ(fMain->Label1->text(), "Glarv Dir: ");
}

// The captions are how users, and the desktop's own tools, find each window.
TEST_F(StartUp, WindowsCarryTheirCaptions) {
    start();
    EXPECT_EQ(fMain->windowTitle(), "Glarv Skin Selector");
    EXPECT_EQ(fMain->fPickDir->windowTitle(), "Pick your glarv.exe directory:");
    EXPECT_EQ(fMain->fStatus->windowTitle(), "Status");
}

// Where there is no application window (here, on the offscreen platform, as
// on X11) the main window is the other two's parent; they are still windows
// of their own at their designed places. (On Windows the application window
// owns them all: test_win32_windows.)
TEST_F(StartUp, TheMainWindowOwnsThePickerAndTheStatusWindow) {
    start();
    // A widget has no windowHandle() until its native window is made, which showing it brings
    // about; without this there would be no transient parent to ask for.
    fMain->fStatus->showStatus();
    ASSERT_NE(fMain->fStatus->windowHandle(), nullptr);
    EXPECT_TRUE(fMain->fStatus->isWindow());
    EXPECT_EQ(fMain->fStatus->windowHandle()->transientParent(), fMain->windowHandle());
    EXPECT_EQ(fMain->fStatus->pos(), QPoint(428, 154));

    QWindow* pickerOwner = nullptr;
    QPoint pickerPlace;
    // Set before the command because trigger() returns only when the picker has closed again.
    // Whatever is to be read from the open picker must be read from inside its event loop, and the
    // same timer then closes it.
    QTimer::singleShot(0, [&] {
        if (!fMain->fPickDir->isVisible()) return;
        pickerOwner = fMain->fPickDir->windowHandle()->transientParent();
        pickerPlace = fMain->fPickDir->pos();
        fMain->fPickDir->close();
    });
    // Closes the picker after five seconds in any case, so that a first timer that came too early
    // ends in failed checks and not in a test that hangs.
    QTimer::singleShot(5000, [this] { fMain->fPickDir->close(); });
    fMain->PickGlarvDir1->trigger();
    EXPECT_EQ(pickerOwner, fMain->windowHandle());
    EXPECT_EQ(pickerPlace, QPoint(412, 279));
    EXPECT_TRUE(fMain->fPickDir->isWindow());
}

using Layout = testsupport::WindowFixture;

TEST_F(Layout, ControlsSitWhereDesignedAndFollowTheWindowSize) {
    start();
    QWidget* client = fMain->centralWidget();
    // The rectangles below fill exactly this area: 640 + 121 = 761 wide and 57 + 480 = 537 high.
    ASSERT_EQ(client->size(), QSize(761, 537));
    // Maps a control's corner to the central widget, however deep the control is nested. ComboBox1
    // and Label1 are compared in their own parent's coordinates instead.
    const auto inClient = [&](QWidget* w) { return QRect(w->mapTo(client, QPoint(0, 0)), w->size()); };
    EXPECT_EQ(inClient(fMain->Panel1), QRect(0, 0, 761, 57));
    EXPECT_EQ(inClient(fMain->ListBox1), QRect(640, 57, 121, 480));
    EXPECT_EQ(inClient(fMain->Image1), QRect(0, 57, 640, 480));
    EXPECT_EQ(fMain->ComboBox1->geometry(), QRect(16, 8, 145, 21));
    EXPECT_EQ(fMain->Label1->pos(), QPoint(8, 40));

    // The picture takes up the growth: 640 + 200 = 840 wide and 480 + 100 = 580 high. The skin
    // list keeps its width of 121 and moves right to 840, and the panel gets wider but no higher.
    fMain->resize(fMain->width() + 200, fMain->height() + 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(inClient(fMain->Panel1), QRect(0, 0, 961, 57));
    EXPECT_EQ(inClient(fMain->ListBox1), QRect(840, 57, 121, 580));
    EXPECT_EQ(inClient(fMain->Image1), QRect(0, 57, 840, 580));
    EXPECT_EQ(fMain->ComboBox1->geometry(), QRect(16, 8, 145, 21));
    EXPECT_EQ(fMain->Label1->pos(), QPoint(8, 40));
}

TEST_F(Layout, MenuHasItsCommandsWithFirstLetterAccessKeysAndNoShortcuts) {
    start();
    const auto menus = fMain->MainMenu1->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), "&File");
    EXPECT_EQ(menus[1]->text(), "&Action");
    EXPECT_EQ(fMain->File1->actions(), QList<QAction*>{fMain->Close1});
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(fMain->Action1->actions(), (QList<QAction*>{fMain->PickGlarvDir1, fMain->CopySkin1}));
    EXPECT_EQ(fMain->Close1->text(), "&Close");
    EXPECT_EQ(fMain->PickGlarvDir1->text(), "&Pick Glarv Dir");
    EXPECT_EQ(fMain->CopySkin1->text(), "&Install Skin To Glarv Dir");
    for (QAction* item : {fMain->Close1, fMain->PickGlarvDir1, fMain->CopySkin1}) {
        EXPECT_TRUE(item->shortcut().isEmpty());
        // The commands stay enabled even with no skin chosen; CopySkin1 then answers with an error
        // message, as the skin list's gesture tests check.
        EXPECT_TRUE(item->isEnabled());
        EXPECT_FALSE(item->isCheckable());
    }
}

TEST_F(Layout, FocusStartsInTheSkinListAndTabGoesToTheCarList) {
    start();
    fMain->activateWindow();
    // The application has no focus widget until one of its windows is active, and activation
    // arrives through events. Without the wait the checks below would depend on timing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(fMain.get()));
    EXPECT_EQ(QApplication::focusWidget(), fMain->ListBox1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), fMain->ComboBox1);
    // The second Tab comes back to the skin list, so these two controls are the whole tab order.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), fMain->ListBox1);
}

// Prepares a fallback picture of 64 x 48 and a settings file, so that start-up has no
// missing-settings message to show. The tests give their own pictures other sizes, which lets the
// shown size alone tell a skin's preview from the fallback. Nothing is started here: a test adds
// its cars first and then calls start().
class Browsing : public testsupport::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        tree.file("no_screen.jpg", fixtures::makeJpeg(64, 48, 0x808080));
        tree.file("settings.dat", std::string(101, '\0'));
    }

    // Down in a box with nothing chosen takes the first entry, and which car that is depends on
    // the file system. Tests that use this make a single car.
    void chooseFirstCarByKeyboard() {
        fMain->ComboBox1->setFocus();
        QTest::keyClick(fMain->ComboBox1, Qt::Key_Down);
    }

    // Gives (-1, -1) when there is no picture, to keep that apart from the (0, 0) of a picture
    // made from an empty file.
    QSize shownSize() const {
        const auto* picture = fMain->Image1->picture();
        return picture ? QSize(picture->width(), picture->height()) : QSize(-1, -1);
    }
};

TEST_F(Browsing, CarListHoldsTheVisibleCarFoldersAndNoCarIsChosen) {
    for (const char* car : {"zonda", "audi r8", ".hidden_car", "bmw.m3", "caf\xC3\xA9"}) tree.folder(car);
    tree.file("readme.txt");
    start();
    EXPECT_EQ(entries(fMain->ComboBox1), foldersInReaddirOrder(tree.root(), true));
    // Five folders are made, and the one that begins with a dot is left out.
    EXPECT_EQ(fMain->ComboBox1->count(), 4);
    EXPECT_EQ(fMain->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(fMain->ComboBox1->currentText(), "");
    EXPECT_EQ(fMain->ListBox1->count(), 0);
    EXPECT_EQ(fMain->Image1->picture(), nullptr);
}

TEST_F(Browsing, ChoosingACarListsItsSkinFoldersWithNothingSelected) {
    for (const char* skin : {"red", ".hidden_skin", "blue stripes", "v1.2"}) tree.folder(std::string("car/") + skin);
    tree.file("car/skin.ini");
    start();
    chooseFirstCarByKeyboard();
    EXPECT_EQ(fMain->ComboBox1->currentText(), "car");
    // Hidden folders count as skins though not as cars, hence the `false` here and the count of 4
    // with `.hidden_skin` among them.
    EXPECT_EQ(entries(fMain->ListBox1), foldersInReaddirOrder(tree / "car", false));
    EXPECT_EQ(fMain->ListBox1->count(), 4);
    EXPECT_EQ(fMain->ListBox1->selectedIndex(), -1);
    EXPECT_EQ(fMain->Image1->picture(), nullptr) << "filling the list ran the preview";
}

TEST_F(Browsing, ChoosingTheSameCarAgainRefillsFromTheDisk) {
    tree.file("car/red/screen.jpg", fixtures::makeJpeg(120, 80, 0xff0000));
    start();
    chooseFirstCarByKeyboard();
    clickEntry(fMain->ListBox1, "red");
    ASSERT_EQ(shownSize(), QSize(120, 80));

    // Made after the list was filled with one skin: the count below can reach 2 only if the folder
    // is read again.
    tree.folder("car/green");
    carList::open(*fMain->ComboBox1);
    // The mouse is needed here. Enter on the car that is already chosen would not fill the list
    // again, as the car list's gesture tests show.
    carList::clickEntry("car")(*fMain->ComboBox1);
    EXPECT_EQ(fMain->ListBox1->count(), 2);
    EXPECT_EQ(fMain->ListBox1->selectedIndex(), -1);
    EXPECT_EQ(shownSize(), QSize(120, 80)) << "the preview stays as it was";
}

TEST_F(Browsing, ASkinsPreviewOrTheFallbackWithoutAMessage) {
    tree.file("car/red/screen.jpg", fixtures::makeJpeg(120, 80, 0xff0000));
    tree.file("car/caps/SCREEN.JPG", fixtures::makeJpeg(90, 30, 0x00ff00));
    tree.folder("car/none");
    tree.file("car/text/screen.jpg", "not a picture");
    tree.folder("car/folder/screen.jpg");
    start();
    chooseFirstCarByKeyboard();
    // Three skins lead to the 64 x 48 fallback: `none` has no picture, `text` has a file that is
    // no JPEG, and in `folder` the picture's name belongs to a folder. `caps` shows that the name
    // is also found in another case.
    const std::pair<const char*, QSize> cases[] = {
        {"red", QSize(120, 80)}, {"none", QSize(64, 48)}, {"caps", QSize(90, 30)},
        {"text", QSize(64, 48)}, {"folder", QSize(64, 48)}};
    for (const auto& [skin, size] : cases) {
        clickEntry(fMain->ListBox1, skin);
        EXPECT_EQ(shownSize(), size) << skin;
    }
    EXPECT_TRUE(dialogs.reports.isEmpty());
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(Browsing, ClickingTheShownSkinAgainLoadsItAgainFromTheDisk) {
    tree.file("car/red/screen.jpg", fixtures::makeJpeg(120, 80, 0xff0000));
    start();
    chooseFirstCarByKeyboard();
    clickEntry(fMain->ListBox1, "red");
    ASSERT_EQ(shownSize(), QSize(120, 80));
    // The new picture has another size, so the check can tell a fresh read from a kept picture.
    tree.file("car/red/screen.jpg", fixtures::makeJpeg(50, 40, 0x0000ff));
    clickEntry(fMain->ListBox1, "red");
    EXPECT_EQ(shownSize(), QSize(50, 40));
}

TEST_F(Browsing, KeyboardSelectionShowsThePreview) {
    tree.file("car/only/screen.jpg", fixtures::makeJpeg(120, 80, 0xff0000));
    start();
    chooseFirstCarByKeyboard();
    fMain->ListBox1->setFocus();
    // With nothing selected before, Home has to select the first row and also run the preview, as
    // a click would.
    QTest::keyClick(fMain->ListBox1, Qt::Key_Home);
    EXPECT_EQ(fMain->ListBox1->selectedIndex(), 0);
    EXPECT_EQ(shownSize(), QSize(120, 80));
}

TEST_F(Browsing, BothPicturesMissingReportsTheFallbackAndKeepsThePreview) {
    tree.file("car/red/screen.jpg", fixtures::makeJpeg(120, 80, 0xff0000));
    tree.folder("car/none");
    start();
    chooseFirstCarByKeyboard();
    clickEntry(fMain->ListBox1, "red");
    // Now neither the skin's picture nor the fallback can be opened. The report names the
    // fallback, and the red preview stays up.
    fs::remove(tree / "no_screen.jpg");
    clickEntry(fMain->ListBox1, "none");
    EXPECT_EQ(dialogs.reports, QStringList{"Cannot open file no_screen.jpg."});
    EXPECT_EQ(shownSize(), QSize(120, 80));

    dialogs.clear();
    // This time the fallback exists but is no JPEG, so the failure comes from libjpeg. The code is
    // taken from jerror.h rather than written as a number, since the numbering belongs to the
    // library.
    tree.file("no_screen.jpg", "not a picture");
    clickEntry(fMain->ListBox1, "none");
    EXPECT_EQ(dialogs.reports, QStringList{QString("JPEG error #%1.").arg(JERR_NO_SOI)});
    EXPECT_EQ(shownSize(), QSize(120, 80));
}

TEST_F(Browsing, EmptyPreviewFailsOnceAtItsFirstDrawAfterThePaint) {
    // A picture file without any bytes is accepted as a picture of 0 x 0 and does not lead to the
    // fallback, unlike one that holds text. Its failure shows only when it is first drawn.
    tree.file("car/empty/screen.jpg");
    start();
    chooseFirstCarByKeyboard();
    clickEntry(fMain->ListBox1, "empty");
    EXPECT_EQ(shownSize(), QSize(0, 0));
    // grab() paints before it returns. The report has to wait for the event loop, since a dialog
    // opened in the middle of a paint event could set off painting again; processEvents() below
    // lets it through.
    fMain->Image1->grab();
    EXPECT_TRUE(dialogs.reports.isEmpty()) << "reported inside the paint";
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.reports, QStringList{QString("JPEG error #%1.").arg(JERR_INPUT_EMPTY)});
    // A further draw of the same picture must stay silent. The count remains 1 until the entry is
    // clicked again, which loads a new picture with a failure of its own.
    fMain->Image1->grab();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.reports.size(), 1);

    clickEntry(fMain->ListBox1, "empty");
    fMain->Image1->grab();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.reports.size(), 2) << "selecting it again repeats the failure once";
}

TEST_F(Browsing, NamesThatAreNotValidTextStillLeadToTheirFolders) {
    // Latin-1 bytes, as a library copied from an older system may hold.
    tree.file("voiture_\xE9t\xE9/rouge_\xE9/screen.jpg", fixtures::makeJpeg(30, 20, 0xff0000));
    start();
    chooseFirstCarByKeyboard();
    ASSERT_EQ(fMain->ListBox1->count(), 1);
    // The entry is reached by its position and not by name, because the text shown for these bytes
    // is not the folder's real name.
    fMain->ListBox1->setFocus();
    QTest::keyClick(fMain->ListBox1, Qt::Key_Home);
    EXPECT_EQ(shownSize(), QSize(30, 20));
    // Both calls give back the folder names byte for byte. A lone E9 is not valid UTF-8, so a path
    // made from the displayed text would miss the folder.
    EXPECT_EQ(fMain->currentCar(), "voiture_\xE9t\xE9");
    EXPECT_EQ(fMain->currentSkin(), "rouge_\xE9");
}

TEST_F(Browsing, CarFolderDeletedAfterStartGivesAnEmptySkinList) {
    tree.folder("car/red");
    start();
    // The car is still listed, since the list was filled at the start. A car whose folder has gone
    // counts as one without skins, not as an error.
    fs::remove_all(tree / "car");
    chooseFirstCarByKeyboard();
    EXPECT_EQ(fMain->ListBox1->count(), 0);
    EXPECT_TRUE(dialogs.reports.isEmpty());
}

// --- What each gesture on the skin list leaves selected, shown and installed.

struct SkinGesture {
    // Ends up in the test's name, so it must be unique in the table and hold only letters, digits
    // and underscores.
    const char* name;
    int extraSkins;              // entries after the five named ones, for paging
    const char* selectedBefore;  // clicked before the gesture; nullptr: nothing selected
    // Runs on the list while it has the focus, after the click on selectedBefore, if there is one.
    std::function<void(SkinListBox&)> gesture;
    // The row selected afterwards (-1: none); asked before the gesture.
    std::function<int(SkinListBox&)> selectedAfter;
    // How often userSelected must be sent. A click on the entry already selected counts as 1,
    // because it loads the preview again; a gesture that leaves everything alone, such as
    // CtrlSpace, counts as 0.
    int gRuns;
};

// GoogleTest finds this function through the argument's type and prints the name in failures;
// without it the parameter would appear as raw bytes.
void PrintTo(const SkinGesture& c, std::ostream* out) { *out << c.name; }

namespace gestures {

// Goes by the text, since the rows follow the disk's order. An unknown text is recorded as a
// failure but does not stop the gesture.
QPoint centreOf(SkinListBox& list, const QString& text) {
    const int row = list.rowOf(text);
    EXPECT_GE(row, 0) << text.toStdString();
    return list.visualRect(list.model()->index(row, 0)).center();
}

// Takes a point near the viewport's lower edge and checks that it lies on no entry. This holds
// only while the skins do not fill the list, so the rows that use it keep extraSkins at 0.
QPoint belowTheEntries(SkinListBox& list) {
    const QPoint point(list.viewport()->width() / 2, list.viewport()->height() - 3);
    EXPECT_FALSE(list.indexAt(point).isValid());
    return point;
}

// The position is worked out when the gesture runs, because the table is built before there is any
// window to measure.
std::function<void(SkinListBox&)> click(const char* text, Qt::MouseButton button = Qt::LeftButton,
                                        Qt::KeyboardModifiers modifiers = {}) {
    return [=](SkinListBox& list) { QTest::mouseClick(list.viewport(), button, modifiers, centreOf(list, text)); };
}

void clickBelow(SkinListBox& list) { QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, belowTheEntries(list)); }

std::function<void(SkinListBox&)> key(int key, Qt::KeyboardModifiers modifiers = {}) {
    return [=](SkinListBox& list) { QTest::keyClick(&list, static_cast<Qt::Key>(key), modifiers); };
}

std::function<void(SkinListBox&)> typed(char letter) {
    return [=](SkinListBox& list) { QTest::keyClick(&list, letter); };
}

// Presses on an entry, drags to `to` and lets go there.
std::function<void(SkinListBox&)> drag(const char* from, std::function<QPoint(SkinListBox&)> to) {
    return [=](SkinListBox& list) {
        // Asked before the press, so that the end point is measured on the list as it was before
        // the drag.
        const QPoint end = to(list);
        QTest::mousePress(list.viewport(), Qt::LeftButton, {}, centreOf(list, from));
        // A single move jumps straight to the end. This is why DragAcrossTheEntries expects two
        // signals, one for the press on alpha and one for delta, and none for the entries between.
        QTest::mouseMove(list.viewport(), end);
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, end);
    };
}

std::function<int(SkinListBox&)> at(const char* text) {
    return [=](SkinListBox& list) { return list.rowOf(text); };
}
int none(SkinListBox&) { return -1; }
int first(SkinListBox&) { return 0; }
int last(SkinListBox& list) { return list.count() - 1; }

// Both "charlie" and "cobra" begin with c, and which of them comes first depends on the disk, so
// the expected row has to be looked up in the filled list. Gives -1 when nothing matches.
std::function<int(SkinListBox&)> firstStartingWith(const char* start) {
    return [=](SkinListBox& list) {
        for (int row = 0; row < list.count(); ++row) {
            if (list.textAt(row).startsWith(start)) return row;
        }
        return -1;
    };
}

// Where Page Down goes from the first entry selected; the list is then
// filled again, with nothing selected and the focus back in it.
int onePageDown(SkinListBox& list) {
    // The length of a page is measured rather than worked out, since it depends on the height of
    // the rows. Row 0 is the start because Page Down with nothing selected is expected to act as
    // if the first entry were selected.
    list.selectRow(0);
    QTest::keyClick(&list, Qt::Key_PageDown);
    const int row = list.selectedIndex();
    EXPECT_GT(row, 0);
    EXPECT_LT(row, list.count() - 1) << "the list must be longer than a page";
    auto* window = dynamic_cast<TfMain*>(list.window());
    EXPECT_NE(window, nullptr);
    if (!window) return row;
    window->ComboBox1Select(window->ComboBox1);
    // setFocus() does nothing on a widget that already has the focus; sending it to the car list
    // first gives the skin list a real change of focus.
    window->ComboBox1->setFocus();
    list.setFocus();
    return row;
}

}  // namespace gestures

// Adds a second tree that plays the game's folder, with the car already in it, and stores its path
// in the settings, so that the install command has a place to copy to. The settings are written
// after Browsing::SetUp, which makes a settings file of its own.
class SkinListGestures : public Browsing, public ::testing::WithParamInterface<SkinGesture> {
protected:
    testsupport::TempTree game;

    void SetUp() override {
        Browsing::SetUp();
        game.folder("Cars/car");
        writeSettings(game.root().string());
    }

    // Returns the whole log and not just its last line, so that an install of more than the
    // selected skin would show up as extra lines.
    QStringList statusLines() const {
        QStringList lines;
        for (int i = 0; i < fMain->fStatus->ListBox1->count(); ++i) lines << fMain->fStatus->ListBox1->item(i)->text();
        return lines;
    }
};

TEST_P(SkinListGestures, LeaveOneSelectionThatThePreviewAndTheInstallUse) {
    const SkinGesture& c = GetParam();
    std::vector<std::string> skins = {"alpha", "bravo", "charlie", "cobra", "delta"};
    // Gives m10, m11 and so on, up to m69 for the 60 extra skins of the paging rows. None of them
    // begins with the 'c' that the typed-letter row looks for.
    for (int i = 0; i < c.extraSkins; ++i) skins.push_back("m" + std::to_string(10 + i));
    std::map<QString, QSize> previewSizes;
    for (std::size_t i = 0; i < skins.size(); ++i) {
        // The width differs from skin to skin, so the size of the preview tells which one is
        // shown: skin 0 gets 20 x 10, and skin 8 gets 20 + 24 = 44 by 10 + 1 = 11.
        const QSize size(20 + 3 * static_cast<int>(i), 10 + static_cast<int>(i % 7));
        tree.file("car/" + skins[i] + "/screen.jpg", fixtures::makeJpeg(size.width(), size.height(), 0x3070c0));
        // The file is named after its skin, which lets the status line of an install tell which
        // skin was copied.
        tree.file("car/" + skins[i] + "/" + skins[i] + ".ini", skins[i]);
        previewSizes[QString::fromStdString(skins[i])] = size;
    }
    start();
    fMain->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fMain.get()));
    chooseFirstCarByKeyboard();
    SkinListBox& list = *fMain->ListBox1;
    ASSERT_EQ(list.count(), static_cast<int>(skins.size()));
    list.setFocus();
    // Has to come before the click and the spy: onePageDown presses a key and fills the list
    // again, which would undo the selection under test and add signals to the count.
    const int expected = c.selectedAfter(list);
    if (c.selectedBefore) {
        clickEntry(&list, c.selectedBefore);
        ASSERT_EQ(list.selectedIndex(), list.rowOf(c.selectedBefore));
    }

    QSignalSpy gRuns(&list, &SkinListBox::userSelected);
    c.gesture(list);
    const int selected = list.selectedIndex();
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(gRuns.count(), c.gRuns);
    // Rows that end with nothing selected also start that way, so no preview has been loaded and
    // the size is (-1, -1).
    EXPECT_EQ(shownSize(), selected < 0 ? QSize(-1, -1) : previewSizes[list.textAt(selected)]) << "the preview";

    // The install has to go by the same selection as the preview. With none it shows its error
    // message, and with one it copies that skin and shows no message.
    fMain->CopySkin1->trigger();
    if (selected < 0) {
        EXPECT_EQ(dialogs.messages, QStringList{"An Error Occured!"});
    } else {
        EXPECT_EQ(statusLines(), QStringList{"Copied " + list.textAt(selected) + ".ini"});
        EXPECT_TRUE(dialogs.messages.isEmpty());
    }
    EXPECT_TRUE(dialogs.reports.isEmpty());
}

// The rows hold the list to a few rules. Right clicks, Ctrl+Space and clicks below the entries
// change nothing and send nothing. Ctrl with a click acts like a plain click, so it cannot clear
// the selection. With nothing selected, Up and Down both go to the first entry (Down does not skip
// to the second), while End and the paging keys move as if from there.
INSTANTIATE_TEST_SUITE_P(
    SkinList, SkinListGestures,
    ::testing::Values(
        SkinGesture{"ClickOnAnEntry", 0, nullptr, gestures::click("bravo"), gestures::at("bravo"), 1},
        SkinGesture{"ClickOnTheSelectedEntry", 0, "bravo", gestures::click("bravo"), gestures::at("bravo"), 1},
        SkinGesture{"ClickBelowTheEntries", 0, "bravo", gestures::clickBelow, gestures::at("bravo"), 0},
        SkinGesture{"ClickBelowTheEntriesWithNothingSelected", 0, nullptr, gestures::clickBelow, gestures::none, 0},
        SkinGesture{"CtrlClickOnTheSelectedEntry", 0, "bravo", gestures::click("bravo", Qt::LeftButton, Qt::ControlModifier),
                    gestures::at("bravo"), 1},
        SkinGesture{"CtrlClickOnAnotherEntry", 0, "bravo", gestures::click("delta", Qt::LeftButton, Qt::ControlModifier),
                    gestures::at("delta"), 1},
        SkinGesture{"CtrlSpace", 0, "bravo", gestures::key(Qt::Key_Space, Qt::ControlModifier), gestures::at("bravo"), 0},
        SkinGesture{"DragEndingBelowTheEntries", 0, "alpha", gestures::drag("bravo", gestures::belowTheEntries),
                    gestures::at("bravo"), 1},
        SkinGesture{"DragEndingOutsideTheList", 0, "alpha",
                    gestures::drag("bravo", [](SkinListBox& list) { return QPoint(-40, list.viewport()->height() / 2); }),
                    gestures::at("bravo"), 1},
        SkinGesture{"DragAcrossTheEntries", 0, nullptr,
                    gestures::drag("alpha", [](SkinListBox& list) { return gestures::centreOf(list, "delta"); }),
                    gestures::at("delta"), 2},
        SkinGesture{"RightClickOnAnEntry", 0, "alpha", gestures::click("charlie", Qt::RightButton), gestures::at("alpha"), 0},
        SkinGesture{"RightClickWithNothingSelected", 0, nullptr, gestures::click("charlie", Qt::RightButton),
                    gestures::none, 0},
        SkinGesture{"EndWithNothingSelected", 0, nullptr, gestures::key(Qt::Key_End), gestures::last, 1},
        SkinGesture{"PageDownWithNothingSelected", 60, nullptr, gestures::key(Qt::Key_PageDown), gestures::onePageDown, 1},
        SkinGesture{"PageUpWithNothingSelected", 60, nullptr, gestures::key(Qt::Key_PageUp), gestures::first, 1},
        SkinGesture{"HomeWithNothingSelected", 0, nullptr, gestures::key(Qt::Key_Home), gestures::first, 1},
        SkinGesture{"UpWithNothingSelected", 0, nullptr, gestures::key(Qt::Key_Up), gestures::first, 1},
        SkinGesture{"DownWithNothingSelected", 0, nullptr, gestures::key(Qt::Key_Down), gestures::first, 1},
        SkinGesture{"LetterWithNothingSelected", 0, nullptr, gestures::typed('c'), gestures::firstStartingWith("c"), 1}),
    [](const ::testing::TestParamInfo<SkinGesture>& info) { return std::string(info.param.name); });

// --- What each gesture on the car list does to the skin list.

struct CarGesture {
    const char* name;
    // Begins with "bmw" chosen, its skin "red" selected and the car list closed.
    std::function<void(QComboBox&)> gesture;
    // The three cars begin with different letters, so one typed letter names one car.
    const char* carAfter;
    bool selectRuns;  // ComboBox1Select ran, once
};

void PrintTo(const CarGesture& c, std::ostream* out) { *out << c.name; }

class CarListGestures : public Browsing, public ::testing::WithParamInterface<CarGesture> {};

TEST_P(CarListGestures, RunTheSelectHandlerOnlyForAChoice) {
    const CarGesture& c = GetParam();
    tree.folder("audi/silver");
    tree.file("bmw/red/screen.jpg", fixtures::makeJpeg(120, 80, 0xff0000));
    tree.folder("bmw/blue");
    tree.folder("citroen/yellow");
    start();
    QComboBox& cars = *fMain->ComboBox1;
    // By the mouse: a letter typed now would begin the gesture's type-ahead.
    carList::opened(carList::clickEntry("bmw"))(cars);
    ASSERT_EQ(cars.currentText(), "bmw");
    // Selects a skin and shows its preview, so that a refill can be seen by the lost selection,
    // and a preview touched by mistake by its size.
    clickEntry(fMain->ListBox1, "red");
    ASSERT_EQ(shownSize(), QSize(120, 80));
    // Shows up only if the skin list is filled again.
    tree.folder("bmw/green");

    // Attached after the set-up's own click on "bmw", so only the gesture's choices are counted.
    // The signal belongs to CarListBox, hence the cast; if the box were of another class, the cast
    // would give null and the next check would stop the test.
    QSignalSpy selectRuns(qobject_cast<CarListBox*>(&cars), &CarListBox::userChose);
    ASSERT_TRUE(selectRuns.isValid());
    c.gesture(cars);
    EXPECT_FALSE(cars.view()->isVisible()) << "the list stayed open";
    EXPECT_EQ(cars.currentText(), c.carAfter);
    EXPECT_EQ(selectRuns.count(), c.selectRuns ? 1 : 0);
    if (c.selectRuns) {
        // When "bmw" itself was clicked again, this list includes "green", which shows that
        // choosing the same car reads the disk anew.
        EXPECT_EQ(entries(fMain->ListBox1), foldersInReaddirOrder(tree / c.carAfter, false));
        EXPECT_EQ(fMain->ListBox1->selectedIndex(), -1);
    } else {
        // Still only "red" and "blue": without a refill "green" must not appear, and the selection
        // stays.
        EXPECT_EQ(fMain->ListBox1->count(), 2);
        EXPECT_EQ(fMain->ListBox1->selectedIndex(), fMain->ListBox1->rowOf("red"));
    }
    EXPECT_EQ(shownSize(), QSize(120, 80)) << "the preview stays as it was";
}

// The rows draw one line: a click on an entry is a choice even when the car stays the same, while
// the keyboard makes a choice only when it ends on another car. Escape gives up whatever Down has
// moved to, so "bmw" remains and the handler does not run.
INSTANTIATE_TEST_SUITE_P(
    CarList, CarListGestures,
    ::testing::Values(
        CarGesture{"EnterOnTheChosenCarInTheOpenedList", carList::opened(carList::keysInOpenedList({Qt::Key_Return})),
                   "bmw", false},
        CarGesture{"TypedLetterLandingOnTheChosenCar", carList::keys({'b'}), "bmw", false},
        CarGesture{"TypedLetterInTheOpenedListLandingOnTheChosenCarThenEnter",
                   carList::opened(carList::keysInOpenedList({'b', Qt::Key_Return})), "bmw", false},
        CarGesture{"EscapeInTheOpenedList", carList::opened(carList::keysInOpenedList({Qt::Key_Down, Qt::Key_Escape})),
                   "bmw", false},
        CarGesture{"OpeningAndClosingWithF4", carList::opened(carList::keysInOpenedList({Qt::Key_F4})), "bmw", false},
        CarGesture{"OpeningWithTheMouseAndClosingWithEscape",
                   [](QComboBox& cars) {
                       QTest::mouseClick(&cars, Qt::LeftButton);
                       EXPECT_TRUE(cars.view()->isVisible());
                       QTest::keyClick(cars.view(), Qt::Key_Escape);
                   },
                   "bmw", false},
        CarGesture{"ClickOnTheChosenCarInTheOpenedList", carList::opened(carList::clickEntry("bmw")), "bmw", true},
        CarGesture{"ClickOnAnotherCarInTheOpenedList", carList::opened(carList::clickEntry("citroen")), "citroen", true},
        CarGesture{"EnterOnAnotherCarInTheOpenedList", carList::opened(carList::keysInOpenedList({'c', Qt::Key_Return})),
                   "citroen", true},
        CarGesture{"TypedLetterOfAnotherCar", carList::keys({'a'}), "audi", true}),
    [](const ::testing::TestParamInfo<CarGesture>& info) { return std::string(info.param.name); });

// Opened by the mouse, in each style there is, with a chosen car far down.
TEST_F(Browsing, TheCarListOpensAsAListOfAtMostEightEntriesBelowItInEveryStyle) {
    // Twenty folders, "car 10" to "car 29", are more than the eight entries that may show at once,
    // so the list may have to scroll to reach the chosen car.
    for (int i = 10; i < 30; ++i) tree.folder("car " + std::to_string(i));
    // The application's style comes back however the test ends.
    struct StyleBack {
        // A reference, because each round of the loop makes a new window. The destructor destroys
        // the one that is left, if any, before it changes the style back, also when an ASSERT
        // leaves the test in the middle of a round.
        std::unique_ptr<TfMain>& window;
        QString name = QApplication::style()->name();
        ~StyleBack() {
            window.reset();
            QApplication::setStyle(name);
        }
    } styleBack{fMain};
    const QStringList styles = QStyleFactory::keys();
    ASSERT_FALSE(styles.isEmpty());
    for (const QString& style : styles) {
        SCOPED_TRACE(style.toStdString());
        // Set before start(), so that the window is built in the style under test.
        ASSERT_NE(QApplication::setStyle(style), nullptr);
        start();
        QComboBox& cars = *fMain->ComboBox1;
        ASSERT_EQ(cars.count(), 20);
        cars.setCurrentIndex(cars.findText("car 24"));

        QTest::mouseClick(&cars, Qt::LeftButton);
        QAbstractItemView& opened = *cars.view();
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened.isVisible(); }));
        // Some Qt styles open a combo box as a menu laid over the box. Here the top of the opened
        // list, in screen coordinates, must not lie above the lower edge of the box.
        EXPECT_GE(opened.window()->geometry().top(), cars.mapToGlobal(cars.rect().bottomLeft()).y());
        QStringList shown;
        for (int row = 0; row < cars.count(); ++row) {
            const QRect rect = opened.visualRect(opened.model()->index(row, 0));
            // An entry counts as shown as soon as a part of it is in the viewport, so a ninth one
            // cut in half would fail the check for eight.
            if (opened.viewport()->rect().intersects(rect)) shown << cars.itemText(row);
        }
        EXPECT_EQ(shown.size(), 8) << shown.join(", ").toStdString();
        EXPECT_TRUE(shown.contains("car 24")) << shown.join(", ").toStdString();
        QTest::keyClick(&opened, Qt::Key_Escape);
        // The window has to go before the next style is set; the next round starts a new one.
        fMain.reset();
    }
}

using Drawing = Browsing;

TEST_F(Drawing, PreviewIsDrawnAtNaturalSizeCutAtTheEdges) {
    fixtures::JpegOptions big;
    big.width = 700;
    big.height = 520;
    // Makes four areas: red at the top left, blue from x = 600 on, and green added to either from
    // y = 450 down. At (630, 470) that is 0x0000ff | 0x00ff00 = 0x00ffff, the colour checked
    // below.
    const auto colour = [](int x, int y) { return (x < 600 ? 0xff0000u : 0x0000ffu) | (y < 450 ? 0 : 0x00ff00u); };
    tree.file("car/big/screen.jpg", fixtures::makeJpeg(big, colour));
    tree.file("car/small/screen.jpg", fixtures::makeJpeg(100, 50, 0xff0000));
    start();
    chooseFirstCarByKeyboard();

    clickEntry(fMain->ListBox1, "big");
    QImage shown = fMain->Image1->grab().toImage();
    // The control keeps its 640 x 480 although the picture is 700 x 520, so the last 60 columns
    // and 40 rows are cut off.
    ASSERT_EQ(shown.size(), QSize(640, 480));
    // JPEG does not keep colours exactly, so each channel may be off by up to 39.
    const auto near = [](QRgb pixel, QRgb rgb) {
        return std::abs(qRed(pixel) - qRed(rgb)) < 40 && std::abs(qGreen(pixel) - qGreen(rgb)) < 40 &&
               std::abs(qBlue(pixel) - qBlue(rgb)) < 40;
    };
    EXPECT_TRUE(near(shown.pixel(10, 10), 0xff0000));
    EXPECT_TRUE(near(shown.pixel(630, 10), 0x0000ff)) << "scaled: the blue band moved";
    EXPECT_TRUE(near(shown.pixel(630, 470), 0x00ffff));

    clickEntry(fMain->ListBox1, "small");
    shown = fMain->Image1->grab().toImage();
    const QRgb window = fMain->palette().color(QPalette::Window).rgb();
    EXPECT_TRUE(near(shown.pixel(5, 5), 0xff0000));
    EXPECT_TRUE(near(shown.pixel(95, 45), 0xff0000));
    // These points lie outside the 100 x 50 picture and are compared exactly, since the background
    // does not come from a JPEG. They also show that nothing of the big picture is left behind.
    EXPECT_EQ(shown.pixel(150, 10), window);
    EXPECT_EQ(shown.pixel(10, 100), window);
    EXPECT_EQ(shown.pixel(639, 479), window);
}

TEST_F(Drawing, AStillShownPictureDecodesOnlyOnce) {
    tree.file("car/red/screen.jpg", fixtures::makeJpeg(120, 80, 0xff0000));
    start();
    chooseFirstCarByKeyboard();
    clickEntry(fMain->ListBox1, "red");
    const auto* picture = fMain->Image1->picture();
    // Choosing a skin gives its picture, but the pixels are decoded only at the first draw.
    EXPECT_FALSE(picture->decodeAttempted());
    fMain->Image1->grab();
    EXPECT_TRUE(picture->decodeAttempted());
    // The address is compared and not the pixels, because a second decode would give the same
    // pixels again.
    const auto* pixels = picture->pixels();
    fMain->Image1->grab();
    EXPECT_EQ(picture->pixels(), pixels);
}

using Closing = testsupport::WindowFixture;

TEST_F(Closing, FileCloseEndsTheProgramWithExitCodeZeroEvenWithTheStatusWindowOpen) {
    start();
    fMain->fStatus->showStatus();
    // Runs from inside exec(), since a request to quit has no effect before the event loop has
    // started.
    QTimer::singleShot(0, [this] { fMain->Close1->trigger(); });
    // Ends the loop with another code if the command fails to, so the failure shows as a wrong
    // number and not as a hang.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(fMain->isVisible()) << "the main window is not hidden first";
}

TEST_F(Closing, ClosingTheOtherWindowsOnlyHidesThem) {
    start();
    fMain->fStatus->showStatus();
    QTimer::singleShot(0, [this] { fMain->fStatus->close(); });
    QTimer::singleShot(0, [this] { fMain->fPickDir->close(); });
    // Leaves 200 ms for the effects of both closings. If either of them ended the program, exec()
    // would return earlier and not with 7.
    QTimer::singleShot(200, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 7) << "the program ended";
    EXPECT_FALSE(fMain->fStatus->isVisible());
    EXPECT_TRUE(fMain->isVisible());
}

}  // namespace
