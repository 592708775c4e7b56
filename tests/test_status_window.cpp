// The status window's own layout, lines, closing and showing again.
#include <gtest/gtest.h>

#include <QFrame>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <string>

#include "tests/support/WindowFixture.h"
#include "ui/uStatus.h"

namespace {

using StatusWindow = testsupport::WindowFixture;

// The numbers follow one rule: the panel stays 41 high at the bottom and the list takes what is
// left. At 386 high that is 386 - 41 = 345, and at 500 high it is 500 - 41 = 459.
TEST_F(StatusWindow, LaysOutItsListPanelAndButtonAndFollowsResizing) {
    start();
    fMain->fStatus->showStatus();
    EXPECT_EQ(fMain->fStatus->size(), QSize(390, 386));
    EXPECT_EQ(fMain->fStatus->Panel1->geometry(), QRect(0, 345, 390, 41));
    EXPECT_EQ(fMain->fStatus->ListBox1->geometry(), QRect(0, 0, 390, 345));
    EXPECT_EQ(fMain->fStatus->Button1->geometry(), QRect(152, 8, 75, 25));
    EXPECT_EQ(fMain->fStatus->Button1->text(), "Close");
    EXPECT_FALSE(fMain->fStatus->Button1->isDefault());
    EXPECT_EQ(fMain->fStatus->ListBox1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(fMain->fStatus->ListBox1->isSortingEnabled());

    fMain->fStatus->resize(600, 500);
    // Lets pending resize and layout events run, so the geometry read next is the settled one.
    QCoreApplication::processEvents();
    EXPECT_EQ(fMain->fStatus->Panel1->geometry(), QRect(0, 459, 600, 41));
    EXPECT_EQ(fMain->fStatus->ListBox1->geometry(), QRect(0, 0, 600, 459));
    // Same numbers as at 390 wide: the button keeps its place and isn't centred again.
    EXPECT_EQ(fMain->fStatus->Button1->geometry(), QRect(152, 8, 75, 25));
}

TEST_F(StatusWindow, CloseButtonOnlyHidesItAndKeepsTheLines) {
    start();
    fMain->fStatus->showStatus();
    fMain->fStatus->addLine("Copied a.ini");
    QTest::mouseClick(fMain->fStatus->Button1, Qt::LeftButton);
    EXPECT_FALSE(fMain->fStatus->isVisible());
    EXPECT_TRUE(fMain->isVisible());
    // The line is still there after the close, so hiding the window doesn't empty the list.
    EXPECT_EQ(statusLines(), QStringList{"Copied a.ini"});
}

TEST_F(StatusWindow, ShowingAgainKeepsThePlaceAndSizeItHadWhenHidden) {
    start();
    fMain->fStatus->showStatus();
    fMain->fStatus->setGeometry(QRect(300, 200, 500, 300));
    fMain->fStatus->close();
    fMain->fStatus->showStatus();
    EXPECT_TRUE(fMain->fStatus->isVisible());
    EXPECT_EQ(fMain->fStatus->geometry(), QRect(300, 200, 500, 300));
}

// Put in front means shown: a minimized status window comes back, where it was.
TEST_F(StatusWindow, ShowingAMinimizedWindowRestoresIt) {
    start();
    fMain->fStatus->showStatus();
    fMain->fStatus->setGeometry(QRect(300, 200, 500, 300));
    fMain->fStatus->showMinimized();
    // Without a window that is really minimized, the checks after the next showStatus() would
    // prove nothing.
    ASSERT_TRUE(fMain->fStatus->isMinimized());
    fMain->fStatus->showStatus();
    EXPECT_FALSE(fMain->fStatus->isMinimized());
    EXPECT_TRUE(fMain->fStatus->isVisible());
    EXPECT_EQ(fMain->fStatus->geometry(), QRect(300, 200, 500, 300));
}

TEST_F(StatusWindow, LinesKeepTheirOrderAndScrollVertically) {
    start();
    fMain->fStatus->showStatus();
    // The numbers count down, so a list that sorted its lines would put "Copied 0.dds" before
    // "Copied 99.dds" and fail below.
    for (int i = 0; i < 100; ++i) fMain->fStatus->addLine("Copied " + std::to_string(99 - i) + ".dds");
    // Far wider than the 390 pixel window, so a horizontal scroll bar would appear if the list
    // allowed one.
    fMain->fStatus->addLine("Copied " + std::string(300, 'w') + ".dds");
    QCoreApplication::processEvents();
    EXPECT_EQ(statusLines().first(), "Copied 99.dds");
    // The loop's last line, with i = 99, is at index 99; the long line follows at 100.
    EXPECT_EQ(statusLines()[99], "Copied 0.dds");
    EXPECT_TRUE(fMain->fStatus->ListBox1->verticalScrollBar()->isVisible());
    EXPECT_FALSE(fMain->fStatus->ListBox1->horizontalScrollBar()->isVisible());
}

}  // namespace
