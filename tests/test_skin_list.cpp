// The skin list: the chosen car's skin folders, and what each gesture on it
// leaves selected, previewed and installed.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/shared/shown_name.h"
#include "tests/support/BrowsingFixture.h"
#include "tools/JpegWriter.h"
#include "ui/skin_list_box.h"
#include "ui/uMain.h"

namespace {

using testsupport::Browsing;
using testsupport::entries;
using testsupport::folderEntries;

// The loose skin.ini next to the four folders is there to be left out: five things in the car's
// folder, four rows in the list. The other names cover a leading dot, a space and a dot that could
// pass for a file extension.
TEST_F(Browsing, ChoosingACarListsItsSkinFoldersWithNothingSelected) {
    for (const char* skin : {"red", ".hidden_skin", "blue stripes", "v1.2"}) tree.folder(std::string("car/") + skin);
    tree.file("car/skin.ini");
    start();
    chooseCar("car");
    EXPECT_EQ(fMain->ComboBox1->currentText(), "car");
    EXPECT_EQ(entries(fMain->ListBox1), folderEntries(tree / "car", false));
    EXPECT_EQ(fMain->ListBox1->count(), 4);
    EXPECT_EQ(fMain->ListBox1->selectedIndex(), -1);
    // No picture may be up yet: only a gesture on the list should run the preview, not the filling
    // of it.
    EXPECT_EQ(fMain->Image1->picture(), nullptr) << "filling the list ran the preview";
}

// The bytes \xE9 are no valid UTF-8, so the text on screen cannot simply be turned back into the
// folder's name. The test therefore picks the car by whatever text the box shows and the skin by
// the Home key, then checks that the original bytes come back.
TEST_F(Browsing, NamesThatAreNotValidTextStillLeadToTheirFolders) {
    // Latin-1 bytes, as a library copied from an older system may hold.
    tree.file("voiture_\xE9t\xE9/rouge_\xE9/screen.jpg", fixtures::makeJpeg(30, 20, 0xff0000));
    start();
    ASSERT_EQ(fMain->ComboBox1->count(), 1);
    chooseCar(fMain->ComboBox1->itemText(0));
    ASSERT_EQ(fMain->ListBox1->count(), 1);
    fMain->ListBox1->setFocus();
    QTest::keyClick(fMain->ListBox1, Qt::Key_Home);
    // 30 by 20 is the size of the screen.jpg written above, so seeing it proves that the path
    // built from both names reached the real folder.
    EXPECT_EQ(shownSize(), QSize(30, 20));
    EXPECT_EQ(fMain->currentCar(), "voiture_\xE9t\xE9");
    EXPECT_EQ(fMain->currentSkin(), "rouge_\xE9");
}

// The list draws names as Qt lays them out. Every character Qt counts as a
// control, a format character or a line or paragraph separator is one the
// import refuses in a name, so no skin it makes is listed reordered or
// broken. The import's table may be of a newer Unicode than Qt's: a character
// only it counts was unassigned in Qt's.
TEST(SkinListNames, TheImportRefusesEveryCharacterQtLaysOutAsControlFormatOrSeparator) {
    std::size_t mismatches = 0;
    // Stops after ten mismatches, so that two tables that differ widely don't flood the log with
    // over a million failures.
    for (char32_t c = 0; c <= 0x10FFFF && mismatches < 10; ++c) {
        // Surrogates are halves of a UTF-16 pair and no characters by themselves.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const auto category = QChar::category(c);
        const bool qtRefused = category == QChar::Other_Control || category == QChar::Other_Format ||
                               category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
        // Built by hand: QString::fromUcs4 takes a leading U+FEFF for a byte order mark.
        QString name;
        // Above U+FFFF a QString needs two units: U+110BD becomes D804 followed by DCBD.
        if (QChar::requiresSurrogates(c))
            name = QString(QChar(QChar::highSurrogate(c))) + QChar(QChar::lowSurrogate(c));
        else name = QString(QChar(static_cast<char16_t>(c)));
        const bool refused = core::hasUnsafeCharacter(name.toStdWString());
        // The tolerance goes one way. A character that only the import refuses passes if Qt has it
        // as unassigned; one that Qt counts and the import lets through is always a mismatch.
        if (refused != qtRefused && !(refused && category == QChar::Other_NotAssigned)) {
            ++mismatches;
            ADD_FAILURE() << "U+" << QString::number(c, 16).toStdString() << ": Qt's category " << category;
        }
    }
}

// --- What each gesture on the skin list leaves selected, shown and installed.

struct SkinGesture {
    // Also becomes the last part of the test's name, so it must be unique and hold only what
    // GoogleTest allows there.
    const char* name;
    int extraSkins;              // entries after the five named ones, for paging
    const char* selectedBefore;  // clicked before the gesture; nullptr: nothing selected
    std::function<void(SkinListBox&)> gesture;
    // The row selected afterwards (-1: none); asked before the gesture.
    std::function<int(SkinListBox&)> selectedAfter;
    // How often the gesture itself must emit userSelected; the click on selectedBefore is not
    // counted.
    int gRuns;
};

// GoogleTest finds this by argument type and prints the case's name instead of the struct's raw
// bytes.
void PrintTo(const SkinGesture& c, std::ostream* out) { *out << c.name; }

namespace gestures {

using testsupport::entryCentre;

// Three pixels above the viewport's bottom edge. This holds only while the entries leave room
// there, so cases that use it add no extra skins.
QPoint belowTheEntries(SkinListBox& list) {
    const QPoint point(list.viewport()->width() / 2, list.viewport()->height() - 3);
    EXPECT_FALSE(list.indexAt(point).isValid());
    return point;
}

// The table of cases is built before any window exists, so this returns a closure that looks the
// entry up when the gesture runs. It copies the pointer, not the characters: pass string literals.
std::function<void(SkinListBox&)> click(const char* text, Qt::MouseButton button = Qt::LeftButton,
                                        Qt::KeyboardModifiers modifiers = {}) {
    return [=](SkinListBox& list) { QTest::mouseClick(list.viewport(), button, modifiers, entryCentre(list, text)); };
}

void clickBelow(SkinListBox& list) { QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, belowTheEntries(list)); }

// Keys go to the list itself, whereas the mouse gestures go to its viewport, which is where an
// item view takes mouse events.
std::function<void(SkinListBox&)> key(int key, Qt::KeyboardModifiers modifiers = {}) {
    return [=](SkinListBox& list) { QTest::keyClick(&list, static_cast<Qt::Key>(key), modifiers); };
}

std::function<void(SkinListBox&)> typed(char letter) {
    return [=](SkinListBox& list) { QTest::keyClick(&list, letter); };
}

// Presses on an entry, drags to `to` and lets go there.
std::function<void(SkinListBox&)> drag(const char* from, std::function<QPoint(SkinListBox&)> to) {
    return [=](SkinListBox& list) {
        // Worked out before the press, so that the end point is taken from the list as it was
        // before the drag changed anything.
        const QPoint end = to(list);
        QTest::mousePress(list.viewport(), Qt::LeftButton, {}, entryCentre(list, from));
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

// With "c" both charlie and cobra match, and the one listed first is expected. Without a match the
// result is -1, the same as nothing selected.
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
    // How far a page goes depends on the row height and the window, so the row is measured by a
    // real key press instead of being written down.
    list.selectRow(0);
    QTest::keyClick(&list, Qt::Key_PageDown);
    const int row = list.selectedIndex();
    EXPECT_GT(row, 0);
    // If one page reached the last row, Page Down could not be told from End.
    EXPECT_LT(row, list.count() - 1) << "the list must be longer than a page";
    auto* window = dynamic_cast<TfMain*>(list.window());
    EXPECT_NE(window, nullptr);
    if (!window) return row;
    // Choosing the car again refills the list, which drops the selection made for measuring.
    window->ComboBox1Select(window->ComboBox1);
    // Focus has to leave the list first: setFocus on a widget that already has it does nothing,
    // and the list would get no new focus event.
    window->ComboBox1->setFocus();
    list.setFocus();
    return row;
}

}  // namespace gestures

// Browsing is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SkinListGestures : public Browsing, public ::testing::WithParamInterface<SkinGesture> {
protected:
    testsupport::TempTree game;

    void SetUp() override {
        Browsing::SetUp();
        game.folder("Cars/car");
        // Has to be written before the test calls start(), as the game folder is read from the
        // settings at start-up.
        writeSettings(game.root().string());
    }
};

TEST_P(SkinListGestures, LeaveOneSelectionThatThePreviewAndTheInstallUse) {
    const SkinGesture& c = GetParam();
    std::vector<std::string> skins = {"alpha", "bravo", "charlie", "cobra", "delta"};
    // Sixty extra skins run from m10 to m69; starting at 10 keeps every number at two digits.
    for (int i = 0; i < c.extraSkins; ++i) skins.push_back("m" + std::to_string(10 + i));
    std::map<QString, QSize> previewSizes;
    for (std::size_t i = 0; i < skins.size(); ++i) {
        // The width grows by 3 with each skin, so no two pictures have the same size and the size
        // shown tells which skin is previewed: alpha is 20x10, bravo 23x11, the eighth skin 41x10.
        const QSize size(20 + 3 * static_cast<int>(i), 10 + static_cast<int>(i % 7));
        tree.file("car/" + skins[i] + "/screen.jpg", fixtures::makeJpeg(size.width(), size.height(), 0x3070c0));
        // Named after its skin, so that the status line of the install tells which folder was
        // copied from.
        tree.file("car/" + skins[i] + "/" + skins[i] + ".ini", skins[i]);
        previewSizes[QString::fromStdString(skins[i])] = size;
    }
    start();
    fMain->activateWindow();
    // Without an active window the list would not hold the keyboard focus that the key gestures
    // rely on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(fMain.get()));
    chooseCar("car");
    SkinListBox& list = *fMain->ListBox1;
    ASSERT_EQ(list.count(), static_cast<int>(skins.size()));
    list.setFocus();
    // Asked before the selection is set up, because onePageDown moves the selection and refills
    // the list to find its answer.
    const int expected = c.selectedAfter(list);
    if (c.selectedBefore) {
        clickEntry(&list, c.selectedBefore);
        ASSERT_EQ(list.selectedIndex(), list.rowOf(c.selectedBefore));
    }

    // Attached only now, so that signals from measuring and from the preparing click stay out of
    // the count.
    QSignalSpy gRuns(&list, &SkinListBox::userSelected);
    c.gesture(list);
    const int selected = list.selectedIndex();
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(gRuns.count(), c.gRuns);
    // With nothing selected the expected size is the invalid QSize(-1, -1), meaning no picture.
    EXPECT_EQ(shownSize(), selected < 0 ? QSize(-1, -1) : previewSizes[list.textAt(selected)]) << "the preview";

    // The install must act on the same row as the preview. After a click on bravo the only status
    // line is "Copied bravo.ini"; with no row selected there is one error message instead.
    fMain->CopySkin1->trigger();
    if (selected < 0) {
        EXPECT_EQ(dialogs.messages, QStringList{"An Error Occured!"});
    } else {
        EXPECT_EQ(statusLines(), QStringList{"Copied " + list.textAt(selected) + ".ini"});
        EXPECT_TRUE(dialogs.messages.isEmpty());
    }
    EXPECT_TRUE(dialogs.reports.isEmpty());
}

// The last number in each case is the expected count of signals. Clicking the entry already
// selected still counts 1, a click below the entries 0, and the drag from alpha to delta 2, ending
// on delta. Only the paging cases add 60 skins, to make the list longer than a page.
INSTANTIATE_TEST_SUITE_P(
    SkinList, SkinListGestures,
    ::testing::Values(
        SkinGesture{"ClickOnAnEntry", 0, nullptr, gestures::click("bravo"), gestures::at("bravo"), 1},
        SkinGesture{"ClickOnTheSelectedEntry", 0, "bravo", gestures::click("bravo"), gestures::at("bravo"), 1},
        SkinGesture{"ClickBelowTheEntries", 0, "bravo", gestures::clickBelow, gestures::at("bravo"), 0},
        SkinGesture{"ClickBelowTheEntriesWithNothingSelected", 0, nullptr, gestures::clickBelow, gestures::none, 0},
        SkinGesture{"CtrlClickOnTheSelectedEntry", 0, "bravo",
                    gestures::click("bravo", Qt::LeftButton, Qt::ControlModifier), gestures::at("bravo"), 1},
        SkinGesture{"CtrlClickOnAnotherEntry", 0, "bravo",
                    gestures::click("delta", Qt::LeftButton, Qt::ControlModifier), gestures::at("delta"), 1},
        SkinGesture{"CtrlSpace", 0, "bravo", gestures::key(Qt::Key_Space, Qt::ControlModifier), gestures::at("bravo"),
                    0},
        SkinGesture{"DragEndingBelowTheEntries", 0, "alpha", gestures::drag("bravo", gestures::belowTheEntries),
                    gestures::at("bravo"), 1},
        SkinGesture{
            "DragEndingOutsideTheList", 0, "alpha",
            gestures::drag("bravo", [](SkinListBox& list) { return QPoint(-40, list.viewport()->height() / 2); }),
            gestures::at("bravo"), 1},
        SkinGesture{"DragAcrossTheEntries", 0, nullptr,
                    gestures::drag("alpha", [](SkinListBox& list) { return testsupport::entryCentre(list, "delta"); }),
                    gestures::at("delta"), 2},
        SkinGesture{"RightClickOnAnEntry", 0, "alpha", gestures::click("charlie", Qt::RightButton),
                    gestures::at("alpha"), 0},
        SkinGesture{"RightClickWithNothingSelected", 0, nullptr, gestures::click("charlie", Qt::RightButton),
                    gestures::none, 0},
        SkinGesture{"EndWithNothingSelected", 0, nullptr, gestures::key(Qt::Key_End), gestures::last, 1},
        SkinGesture{"PageDownWithNothingSelected", 60, nullptr, gestures::key(Qt::Key_PageDown), gestures::onePageDown,
                    1},
        SkinGesture{"PageUpWithNothingSelected", 60, nullptr, gestures::key(Qt::Key_PageUp), gestures::first, 1},
        SkinGesture{"HomeWithNothingSelected", 0, nullptr, gestures::key(Qt::Key_Home), gestures::first, 1},
        SkinGesture{"UpWithNothingSelected", 0, nullptr, gestures::key(Qt::Key_Up), gestures::first, 1},
        SkinGesture{"DownWithNothingSelected", 0, nullptr, gestures::key(Qt::Key_Down), gestures::first, 1},
        SkinGesture{"LetterWithNothingSelected", 0, nullptr, gestures::typed('c'), gestures::firstStartingWith("c"),
                    1}),
    [](const ::testing::TestParamInfo<SkinGesture>& info) { return std::string(info.param.name); });

}  // namespace
