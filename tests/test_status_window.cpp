#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QApplication>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "ui/SkinListBox.h"
#include "tests/support/WindowFixture.h"
#include "ui/uStatus.h"

namespace fs = std::filesystem;

namespace {

QStringList lines(const TfStatus& status) {
    QStringList shown;
    for (int i = 0; i < status.ListBox1->count(); ++i) shown << status.ListBox1->item(i)->text();
    return shown;
}

using StatusWindow = testsupport::WindowFixture;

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
    QCoreApplication::processEvents();
    EXPECT_EQ(fMain->fStatus->Panel1->geometry(), QRect(0, 459, 600, 41));
    EXPECT_EQ(fMain->fStatus->ListBox1->geometry(), QRect(0, 0, 600, 459));
    EXPECT_EQ(fMain->fStatus->Button1->geometry(), QRect(152, 8, 75, 25));
}

TEST_F(StatusWindow, CloseButtonOnlyHidesItAndKeepsTheLines) {
    start();
    fMain->fStatus->showStatus();
    fMain->fStatus->addLine("Copied a.ini");
    QTest::mouseClick(fMain->fStatus->Button1, Qt::LeftButton);
    EXPECT_FALSE(fMain->fStatus->isVisible());
    EXPECT_TRUE(fMain->isVisible());
    EXPECT_EQ(lines(*fMain->fStatus), QStringList{"Copied a.ini"});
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
    ASSERT_TRUE(fMain->fStatus->isMinimized());
    fMain->fStatus->showStatus();
    EXPECT_FALSE(fMain->fStatus->isMinimized());
    EXPECT_TRUE(fMain->fStatus->isVisible());
    EXPECT_EQ(fMain->fStatus->geometry(), QRect(300, 200, 500, 300));
}

TEST_F(StatusWindow, LinesKeepTheirOrderAndScrollVertically) {
    start();
    fMain->fStatus->showStatus();
    for (int i = 0; i < 100; ++i) fMain->fStatus->addLine("Copied " + std::to_string(99 - i) + ".dds");
    fMain->fStatus->addLine("Copied " + std::string(300, 'w') + ".dds");
    QCoreApplication::processEvents();
    EXPECT_EQ(lines(*fMain->fStatus).first(), "Copied 99.dds");
    EXPECT_EQ(lines(*fMain->fStatus)[99], "Copied 0.dds");
    EXPECT_TRUE(fMain->fStatus->ListBox1->verticalScrollBar()->isVisible());
    EXPECT_FALSE(fMain->fStatus->ListBox1->horizontalScrollBar()->isVisible());
}

// The install command, driven from the main window's menu.
class Install : public testsupport::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        tree.folder("lib");
        tree.folder("game/Cars/car/textures");
        fs::current_path(tree / "lib");
        tree.file("lib/no_screen.jpg");
        tree.file("lib/car/red/a.ini", "red a");
        tree.file("lib/car/red/textures/t.dds", "red t");
        tree.file("lib/car/blue/b.ini", "blue b");
        core::GameDirRecord record;
        record.assign((tree / "game").string());
        core::saveSettings(record, "settings.dat");
    }

    void chooseCar() {
        fMain->ComboBox1->setFocus();
        QTest::keyClick(fMain->ComboBox1, Qt::Key_Down);
        ASSERT_EQ(fMain->ComboBox1->currentText(), "car");
    }
};

TEST_F(Install, WithoutAChosenSkinShowsAnEmptyStatusWindowAndTheMessage) {
    start();
    fMain->CopySkin1->trigger();
    EXPECT_TRUE(fMain->fStatus->isVisible());
    EXPECT_EQ(fMain->fStatus->ListBox1->count(), 0);
    EXPECT_EQ(dialogs.messages, QStringList{"An Error Occured!"});
    EXPECT_TRUE(dialogs.reports.isEmpty());

    dialogs.clear();
    chooseCar();
    fMain->CopySkin1->trigger();
    EXPECT_EQ(fMain->fStatus->ListBox1->count(), 0);
    EXPECT_EQ(dialogs.messages, QStringList{"An Error Occured!"});
    EXPECT_EQ(testsupport::namesIn(tree / "game/Cars/car"), std::vector<std::string>{"textures"});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(Install, ListsEveryFileAndASecondInstallClearsTheFirst) {
    start();
    chooseCar();
    clickEntry(fMain->ListBox1, "red");
    fMain->CopySkin1->trigger();
    EXPECT_TRUE(fMain->fStatus->isVisible());
    EXPECT_EQ(lines(*fMain->fStatus), (QStringList{"Copied a.ini", "Copied t.dds"}));
    EXPECT_EQ(testsupport::readFile(tree / "game/Cars/car/textures/t.dds"), "red t");
    EXPECT_TRUE(dialogs.messages.isEmpty());

    clickEntry(fMain->ListBox1, "blue");
    fMain->CopySkin1->trigger();
    EXPECT_EQ(lines(*fMain->fStatus), QStringList{"Copied b.ini"});
    EXPECT_EQ(testsupport::readFile(tree / "game/Cars/car/a.ini"), "red a") << "files of the earlier skin stay";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(Install, TheGamesOwnFilesAreASkinOfTheCarAndTheLastInstalledSkinSaysSo) {
    tree.file("game/Cars/car/a.ini", "the game's a");
    start();
    chooseCar();
    const auto toolTipOf = [&](const char* skin) {
        return fMain->ListBox1->model()->index(fMain->ListBox1->rowOf(skin), 0).data(Qt::ToolTipRole).toString();
    };
    EXPECT_EQ(toolTipOf("red"), "");
    clickEntry(fMain->ListBox1, "red");
    fMain->CopySkin1->trigger();
    EXPECT_EQ(lines(*fMain->fStatus), (QStringList{"Copied a.ini", "Copied t.dds"}));
    EXPECT_TRUE(toolTipOf("red").startsWith("Installed in the game on ")) << toolTipOf("red").toStdString();
    EXPECT_EQ(toolTipOf("blue"), "");

    // The kept files show as a skin the next time the car is chosen.
    fMain->ComboBox1Select(fMain->ComboBox1);
    ASSERT_GE(fMain->ListBox1->rowOf("Original"), 0);
    EXPECT_EQ(testsupport::readFile(tree / "lib/car/Original/a.ini"), "the game's a");
    clickEntry(fMain->ListBox1, "Original");
    EXPECT_TRUE(dialogs.reports.isEmpty());
    fMain->CopySkin1->trigger();
    EXPECT_EQ(lines(*fMain->fStatus), QStringList{"Copied a.ini"});
    EXPECT_EQ(testsupport::readFile(tree / "game/Cars/car/a.ini"), "the game's a");
    EXPECT_TRUE(toolTipOf("Original").startsWith("Installed in the game on "));
    EXPECT_EQ(toolTipOf("red"), "");
    // Not once the game's file has changed.
    tree.file("game/Cars/car/a.ini", "a game update's a");
    EXPECT_EQ(toolTipOf("Original"), "");
}

TEST_F(Install, StatusWindowComesUpWithTheFocusOnCloseAndTabGoesToTheList) {
    start();
    chooseCar();
    clickEntry(fMain->ListBox1, "red");
    fMain->CopySkin1->trigger();
    // Not qWaitForWindowActive: a window owned by the active one counts as active.
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == fMain->fStatus.get(); }));
    EXPECT_EQ(QApplication::focusWidget(), fMain->fStatus->Button1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), fMain->fStatus->ListBox1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), fMain->fStatus->Button1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), fMain->fStatus->ListBox1);
}

TEST_F(Install, StatusWindowClosedBetweenInstallsComesBackCleared) {
    start();
    chooseCar();
    clickEntry(fMain->ListBox1, "red");
    fMain->CopySkin1->trigger();
    QTest::mouseClick(fMain->fStatus->Button1, Qt::LeftButton);
    ASSERT_FALSE(fMain->fStatus->isVisible());
    fs::remove_all(tree / "game/Cars/car");
    fMain->CopySkin1->trigger();
    EXPECT_TRUE(fMain->fStatus->isVisible());
    EXPECT_EQ(lines(*fMain->fStatus), (QStringList{"Error a.ini", "Error t.dds"}));
    EXPECT_FALSE(fs::exists(tree / "game/Cars/car"));
}

}  // namespace
