// Start-up, the windows' captions and owners, the main window's layout, menu
// and focus order, and closing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "tests/support/WindowFixture.h"
#include "ui/picture_control.h"
#include "ui/skin_list_box.h"
#include "ui/feedback.h"
#include "ui/uMain.h"
#include "ui/uPickDir.h"
#include "ui/uStatus.h"

namespace {

// The windows as designed, in pixels: the main window's client area holds the
// panel across the top, the skin list down the right and the preview in the
// rest; the car list and the label sit on the panel.
constexpr QSize kClientSize(761, 537);
constexpr int kPanelHeight = 57;
constexpr int kSkinListWidth = 121;
constexpr QRect kCarListRect(16, 8, 145, 21);
constexpr QPoint kLabelPlace(8, 40);
constexpr QPoint kPickerPlace(412, 279);
constexpr QPoint kStatusPlace(428, 154);

using StartUp = testsupport::WindowFixture;

TEST_F(StartUp, MissingSettingsShowTheMessageBeforeAnyWindow) {
    bool anyWindowVisible = true;
    bool laterWindowsExist = true;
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
    fMain->fStatus->showStatus();
    ASSERT_NE(fMain->fStatus->windowHandle(), nullptr);
    EXPECT_TRUE(fMain->fStatus->isWindow());
    EXPECT_EQ(fMain->fStatus->windowHandle()->transientParent(), fMain->windowHandle());
    EXPECT_EQ(fMain->fStatus->pos(), kStatusPlace);

    QWindow* pickerOwner = nullptr;
    QPoint pickerPlace;
    QTimer::singleShot(0, [&] {
        if (!fMain->fPickDir->isVisible()) return;
        pickerOwner = fMain->fPickDir->windowHandle()->transientParent();
        pickerPlace = fMain->fPickDir->pos();
        fMain->fPickDir->close();
    });
    QTimer::singleShot(5000, [this] { fMain->fPickDir->close(); });
    fMain->PickGlarvDir1->trigger();
    EXPECT_EQ(pickerOwner, fMain->windowHandle());
    EXPECT_EQ(pickerPlace, kPickerPlace);
    EXPECT_TRUE(fMain->fPickDir->isWindow());
}

using Layout = testsupport::WindowFixture;

TEST_F(Layout, ControlsSitWhereDesignedAndFollowTheWindowSize) {
    start();
    QWidget* client = fMain->centralWidget();
    ASSERT_EQ(client->size(), kClientSize);
    const auto inClient = [&](QWidget* w) { return QRect(w->mapTo(client, QPoint(0, 0)), w->size()); };
    // The panel and the skin list keep their height and width; the preview takes the rest.
    const auto expectLaidOutIn = [&](QSize size) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const int below = size.height() - kPanelHeight;
        const int previewWidth = size.width() - kSkinListWidth;
        EXPECT_EQ(inClient(fMain->Panel1), QRect(0, 0, size.width(), kPanelHeight));
        EXPECT_EQ(inClient(fMain->ListBox1), QRect(previewWidth, kPanelHeight, kSkinListWidth, below));
        EXPECT_EQ(inClient(fMain->Image1), QRect(0, kPanelHeight, previewWidth, below));
        EXPECT_EQ(fMain->ComboBox1->geometry(), kCarListRect);
        EXPECT_EQ(fMain->Label1->pos(), kLabelPlace);
    };
    expectLaidOutIn(kClientSize);

    fMain->resize(fMain->width() + 200, fMain->height() + 100);
    QCoreApplication::processEvents();
    expectLaidOutIn(kClientSize + QSize(200, 100));
}

TEST_F(Layout, MenuHasItsCommandsWithFirstLetterAccessKeysAndNoShortcuts) {
    start();
    const auto menus = fMain->MainMenu1->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), "&File");
    EXPECT_EQ(menus[1]->text(), "&Action");
    EXPECT_EQ(fMain->File1->actions(), QList<QAction*>{fMain->Close1});
    EXPECT_EQ(fMain->Action1->actions(), (QList<QAction*>{fMain->PickGlarvDir1, fMain->CopySkin1}));
    EXPECT_EQ(fMain->Close1->text(), "&Close");
    EXPECT_EQ(fMain->PickGlarvDir1->text(), "&Pick Glarv Dir");
    EXPECT_EQ(fMain->CopySkin1->text(), "&Install Skin To Glarv Dir");
    for (QAction* item : {fMain->Close1, fMain->PickGlarvDir1, fMain->CopySkin1}) {
        EXPECT_TRUE(item->shortcut().isEmpty());
        EXPECT_TRUE(item->isEnabled());
        EXPECT_FALSE(item->isCheckable());
    }
}

TEST_F(Layout, FocusStartsInTheSkinListAndTabGoesToTheCarList) {
    start();
    fMain->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fMain.get()));
    EXPECT_EQ(QApplication::focusWidget(), fMain->ListBox1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), fMain->ComboBox1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), fMain->ListBox1);
}

using Closing = testsupport::WindowFixture;

TEST_F(Closing, FileCloseEndsTheProgramWithExitCodeZeroEvenWithTheStatusWindowOpen) {
    start();
    fMain->fStatus->showStatus();
    QTimer::singleShot(0, [this] { fMain->Close1->trigger(); });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(fMain->isVisible()) << "the main window is not hidden first";
}

TEST_F(Closing, ClosingTheOtherWindowsOnlyHidesThem) {
    start();
    fMain->fStatus->showStatus();
    QTimer::singleShot(0, [this] { fMain->fStatus->close(); });
    QTimer::singleShot(0, [this] { fMain->fPickDir->close(); });
    QTimer::singleShot(200, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 7) << "the program ended";
    EXPECT_FALSE(fMain->fStatus->isVisible());
    EXPECT_TRUE(fMain->isVisible());
}

}  // namespace
