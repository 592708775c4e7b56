// The car list: the library's car folders, what each gesture on it does to
// the skin list, and its opened list in every style.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/BrowsingFixture.h"
#include "tools/JpegWriter.h"
#include "ui/car_list_box.h"
#include "ui/skin_list_box.h"
#include "ui/uMain.h"

namespace fs = std::filesystem;

namespace {

using testsupport::Browsing;
using testsupport::entries;
using testsupport::folderEntries;

// The car list's gestures, on the list and on its opened list of entries.
namespace carList {

// The visibility check isn't fatal: if the list stays closed, the failure is recorded and the
// gesture goes on, so later checks may fail as well.
void open(QComboBox& cars) {
    cars.setFocus();
    QTest::keyClick(&cars, Qt::Key_F4);
    EXPECT_TRUE(cars.view()->isVisible()) << "the list didn't open";
}

// The returned function keeps the bare `car` pointer, so the text must outlive it; the callers
// here pass string literals. A name that isn't listed gives row -1 and an invalid index. The
// ASSERT then leaves only this function, not the test that called it.
std::function<void(QComboBox&)> clickEntry(const char* car) {
    return [=](QComboBox& cars) {
        QAbstractItemView* opened = cars.view();
        const QModelIndex index = opened->model()->index(cars.findText(car), 0);
        ASSERT_TRUE(index.isValid()) << car;
        // visualRect is in the viewport's coordinates, so the click goes to the viewport and not
        // to the view. Nothing scrolls first: the entry must already be in sight.
        QTest::mouseClick(opened->viewport(), Qt::LeftButton, {}, opened->visualRect(index).center());
    };
}

// A key, or a typed letter when it is one.
void press(QWidget* widget, int key) {
    // Letters and keys can share one int list, because Qt numbers its letter keys by their
    // capitals: 'b' is 98, while Qt::Key_B is 66.
    if (key >= 'a' && key <= 'z') {
        QTest::keyClick(widget, static_cast<char>(key));
    } else {
        QTest::keyClick(widget, static_cast<Qt::Key>(key));
    }
}

// The keys go to the view, so the list must be open already; wrap this in opened().
std::function<void(QComboBox&)> keysInOpenedList(std::vector<int> keys) {
    return [=](QComboBox& cars) {
        for (const int key : keys) press(cars.view(), key);
    };
}

// Here the box itself gets the keys, with its list closed, so a letter changes the choice directly
// by type-ahead.
std::function<void(QComboBox&)> keys(std::vector<int> keys) {
    return [=](QComboBox& cars) {
        for (const int key : keys) press(&cars, key);
    };
}

// Opens the list with F4, then does `then`.
std::function<void(QComboBox&)> opened(std::function<void(QComboBox&)> then) {
    // `then` is copied into the result, so a gesture built from a temporary stays valid while the
    // table of parameters holds it.
    return [=](QComboBox& cars) {
        open(cars);
        then(cars);
    };
}

}  // namespace carList

TEST_F(Browsing, CarListHoldsTheVisibleCarFoldersAndNoCarIsChosen) {
    for (const char* car : {"zonda", "audi r8", ".hidden_car", "bmw.m3", "caf\xC3\xA9"}) tree.folder(car);
    tree.file("readme.txt");
    start();
    EXPECT_EQ(entries(fMain->ComboBox1), folderEntries(tree.root(), true));
    // A count that doesn't rest on the helper: five folders less the hidden one, the plain file
    // not being a car.
    EXPECT_EQ(fMain->ComboBox1->count(), 4);
    EXPECT_EQ(fMain->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(fMain->ComboBox1->currentText(), "");
    EXPECT_EQ(fMain->ListBox1->count(), 0);
    EXPECT_EQ(fMain->Image1->picture(), nullptr);
}

TEST_F(Browsing, ChoosingTheSameCarAgainRefillsFromTheDisk) {
    tree.file("car/red/screen.jpg", fixtures::makeJpeg(120, 80, 0xff0000));
    start();
    chooseCar("car");
    clickEntry(fMain->ListBox1, "red");
    ASSERT_EQ(shownSize(), QSize(120, 80));

    // Made after the skin list was filled, so the count of 2 below can only come from reading the
    // folder again.
    tree.folder("car/green");
    carList::open(*fMain->ComboBox1);
    carList::clickEntry("car")(*fMain->ComboBox1);
    EXPECT_EQ(fMain->ListBox1->count(), 2);
    // The refill drops the selection even though "red" is still on the disk.
    EXPECT_EQ(fMain->ListBox1->selectedIndex(), -1);
    EXPECT_EQ(shownSize(), QSize(120, 80)) << "the preview stays as it was";
}

TEST_F(Browsing, CarFolderDeletedAfterStartGivesAnEmptySkinList) {
    tree.folder("car/red");
    start();
    // Removed only after the start has read the car folders, so "car" can still be chosen.
    fs::remove_all(tree / "car");
    chooseCar("car");
    EXPECT_EQ(fMain->ListBox1->count(), 0);
    // A missing folder counts as a car without skins, not as an error to report.
    EXPECT_TRUE(dialogs.reports.isEmpty());
}

// --- What each gesture on the car list does to the skin list.

struct CarGesture {
    // Becomes part of the test's name, so letters, digits and underscores only, and unique in the
    // table.
    const char* name;
    // Starts with bmw chosen and the list closed, and must leave the list closed.
    std::function<void(QComboBox&)> gesture;
    // Also names the folder whose skins are expected when the handler ran.
    const char* carAfter;
    bool selectRuns;  // ComboBox1Select ran, once
};

// Without this, googletest would print a failing parameter as raw bytes. It is found by argument
// lookup, so it stays in the namespace of CarGesture.
void PrintTo(const CarGesture& c, std::ostream* out) { *out << c.name; }

class CarListGestures : public Browsing, public ::testing::WithParamInterface<CarGesture> {};

TEST_P(CarListGestures, RunTheSelectHandlerOnlyForAChoice) {
    const CarGesture& c = GetParam();
    // The three cars begin with different letters, so one typed letter can land on only one of
    // them.
    tree.folder("audi/silver");
    tree.file("bmw/red/screen.jpg", fixtures::makeJpeg(120, 80, 0xff0000));
    tree.folder("bmw/blue");
    tree.folder("citroen/yellow");
    start();
    QComboBox& cars = *fMain->ComboBox1;
    // By the mouse: a letter typed now would begin the gesture's type-ahead.
    carList::opened(carList::clickEntry("bmw"))(cars);
    ASSERT_EQ(cars.currentText(), "bmw");
    clickEntry(fMain->ListBox1, "red");
    ASSERT_EQ(shownSize(), QSize(120, 80));
    // Shows up only if the skin list is filled again.
    tree.folder("bmw/green");

    // Attached after bmw was chosen, so the choice made while setting up isn't counted.
    QSignalSpy selectRuns(qobject_cast<CarListBox*>(&cars), &CarListBox::userChose);
    ASSERT_TRUE(selectRuns.isValid());
    c.gesture(cars);
    EXPECT_FALSE(cars.view()->isVisible()) << "the list stayed open";
    EXPECT_EQ(cars.currentText(), c.carAfter);
    EXPECT_EQ(selectRuns.count(), c.selectRuns ? 1 : 0);
    if (c.selectRuns) {
        // For a repeated choice of bmw this means three skins, with the new "green" among them.
        EXPECT_EQ(entries(fMain->ListBox1), folderEntries(tree / c.carAfter, false));
        EXPECT_EQ(fMain->ListBox1->selectedIndex(), -1);
    } else {
        // Still the two skins listed before, blue and red: "green" is on the disk but was not
        // read, and the selection survives.
        EXPECT_EQ(fMain->ListBox1->count(), 2);
        EXPECT_EQ(fMain->ListBox1->selectedIndex(), fMain->ListBox1->rowOf("red"));
    }
    EXPECT_EQ(shownSize(), QSize(120, 80)) << "the preview stays as it was";
}

// Choosing the current car again counts as a choice only by a click; Enter or a typed letter
// landing on it leaves the skin list alone. Reaching another car runs the handler either way.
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
                       // Written out here because opened() opens the list with F4.
                       QTest::mouseClick(&cars, Qt::LeftButton);
                       EXPECT_TRUE(cars.view()->isVisible());
                       QTest::keyClick(cars.view(), Qt::Key_Escape);
                   },
                   "bmw", false},
        CarGesture{"ClickOnTheChosenCarInTheOpenedList", carList::opened(carList::clickEntry("bmw")), "bmw", true},
        CarGesture{"ClickOnAnotherCarInTheOpenedList", carList::opened(carList::clickEntry("citroen")), "citroen",
                   true},
        CarGesture{"EnterOnAnotherCarInTheOpenedList",
                   carList::opened(carList::keysInOpenedList({'c', Qt::Key_Return})), "citroen", true},
        CarGesture{"TypedLetterOfAnotherCar", carList::keys({'a'}), "audi", true}),
    [](const ::testing::TestParamInfo<CarGesture>& info) { return std::string(info.param.name); });

// Opened by the mouse, in each style there is, with a chosen car far down.
TEST_F(Browsing, TheCarListOpensAsAListOfAtMostEightEntriesBelowItInEveryStyle) {
    // Twenty cars, "car 10" to "car 29", all with two digits so that order by name is order by
    // number. "car 24" is then the fifteenth, outside the first eight.
    for (int i = 10; i < 30; ++i) tree.folder("car " + std::to_string(i));
    // The application's style comes back however the test ends.
    struct StyleBack {
        // A reference, since the loop replaces the window for each style and the destructor must
        // end whichever one is left.
        std::unique_ptr<TfMain>& window;
        QString name = QApplication::style()->name();
        ~StyleBack() {
            // An ASSERT that fails in the loop leaves its window standing; it goes before the
            // style is changed under it.
            window.reset();
            QApplication::setStyle(name);
        }
    } styleBack{fMain};
    const QStringList styles = QStyleFactory::keys();
    // With no styles the loop would check nothing and the test would still pass.
    ASSERT_FALSE(styles.isEmpty());
    for (const QString& style : styles) {
        SCOPED_TRACE(style.toStdString());
        ASSERT_NE(QApplication::setStyle(style), nullptr);
        start();
        QComboBox& cars = *fMain->ComboBox1;
        ASSERT_EQ(cars.count(), 20);
        cars.setCurrentIndex(cars.findText("car 24"));

        QTest::mouseClick(&cars, Qt::LeftButton);
        QAbstractItemView& opened = *cars.view();
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened.isVisible(); }));
        // Some styles lay a combo box's list over the box, at the current entry; this demands that
        // it starts no higher than the box's bottom edge.
        EXPECT_GE(opened.window()->geometry().top(), cars.mapToGlobal(cars.rect().bottomLeft()).y());
        QStringList shown;
        for (int row = 0; row < cars.count(); ++row) {
            const QRect rect = opened.visualRect(opened.model()->index(row, 0));
            // A row that shows only in part counts too, so a sliver of a ninth entry fails the
            // check for eight.
            if (opened.viewport()->rect().intersects(rect)) shown << cars.itemText(row);
        }
        EXPECT_EQ(shown.size(), 8) << shown.join(", ").toStdString();
        // The list must have scrolled to the chosen car when it opened.
        EXPECT_TRUE(shown.contains("car 24")) << shown.join(", ").toStdString();
        QTest::keyClick(&opened, Qt::Key_Escape);
        // Each style gets a window built under it, so this one goes before the next setStyle.
        fMain.reset();
    }
}

}  // namespace
