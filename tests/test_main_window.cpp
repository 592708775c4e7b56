#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <jerror.h>

#include "tools/JpegWriter.h"
#include "ui/PictureControl.h"
#include "ui/SkinListBox.h"
#include "tests/support/WindowFixture.h"
#include "ui/uPickDir.h"
#include "ui/uStatus.h"

namespace fs = std::filesystem;

namespace {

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

QStringList foldersInReaddirOrder(const fs::path& folder, bool skipHidden) {
    QStringList names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const auto name = entry.path().filename().string();
        if (entry.is_directory() && !(skipHidden && name.front() == '.')) names << QString::fromStdString(name);
    }
    return names;
}

using StartUp = testsupport::WindowFixture;

TEST_F(StartUp, MissingSettingsShowTheMessageBeforeAnyWindow) {
    bool anyWindowVisible = true;
    bool laterWindowsExist = true;
    dialogs.whileMessageUp = [&] {
        anyWindowVisible = fMain->isVisible();
        laterWindowsExist = fPickDir != nullptr || fStatus != nullptr;
    };
    start();
    EXPECT_EQ(dialogs.messages, QStringList{"settings.dat missing, pick your Glarv-folder"});
    EXPECT_FALSE(anyWindowVisible);
    EXPECT_FALSE(laterWindowsExist);
    EXPECT_TRUE(fMain->isVisible());
    ASSERT_NE(fPickDir, nullptr);
    ASSERT_NE(fStatus, nullptr);
    EXPECT_FALSE(fPickDir->isVisible());
    EXPECT_FALSE(fStatus->isVisible());
    EXPECT_EQ(fMain->Label1->text(), "Glarv Dir: ");
    EXPECT_EQ(core::GameDir.value(), "");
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
    ASSERT_NE(fPickDir, nullptr);
    ASSERT_NE(fStatus, nullptr);
    EXPECT_TRUE(fMain->isVisible());
    EXPECT_EQ(fMain->Label1->text(), "Glarv Dir: ");
}

// The captions are how users, and the desktop's own tools, find each window.
TEST_F(StartUp, WindowsCarryTheirCaptions) {
    start();
    EXPECT_EQ(fMain->windowTitle(), "Glarv Skin Selector");
    EXPECT_EQ(fPickDir->windowTitle(), "Pick your glarv.exe directory:");
    EXPECT_EQ(fStatus->windowTitle(), "Status");
}

using Layout = testsupport::WindowFixture;

TEST_F(Layout, ControlsSitWhereDesignedAndFollowTheWindowSize) {
    start();
    QWidget* client = fMain->centralWidget();
    ASSERT_EQ(client->size(), QSize(761, 537));
    const auto inClient = [&](QWidget* w) { return QRect(w->mapTo(client, QPoint(0, 0)), w->size()); };
    EXPECT_EQ(inClient(fMain->Panel1), QRect(0, 0, 761, 57));
    EXPECT_EQ(inClient(fMain->ListBox1), QRect(640, 57, 121, 480));
    EXPECT_EQ(inClient(fMain->Image1), QRect(0, 57, 640, 480));
    EXPECT_EQ(fMain->ComboBox1->geometry(), QRect(16, 8, 145, 21));
    EXPECT_EQ(fMain->Label1->pos(), QPoint(8, 40));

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
    ASSERT_TRUE(QTest::qWaitForWindowActive(fMain));
    EXPECT_EQ(QApplication::focusWidget(), fMain->ListBox1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), fMain->ComboBox1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), fMain->ListBox1);
}

class Browsing : public testsupport::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        tree.file("no_screen.jpg", fixtures::makeJpeg(64, 48, 0x808080));
        tree.file("settings.dat", std::string(101, '\0'));
    }

    void chooseFirstCarByKeyboard() {
        fMain->ComboBox1->setFocus();
        QTest::keyClick(fMain->ComboBox1, Qt::Key_Down);
    }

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

    tree.folder("car/green");
    emit fMain->ComboBox1->activated(fMain->ComboBox1->currentIndex());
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
    tree.file("car/red/screen.jpg", fixtures::makeJpeg(50, 40, 0x0000ff));
    clickEntry(fMain->ListBox1, "red");
    EXPECT_EQ(shownSize(), QSize(50, 40));
}

TEST_F(Browsing, KeyboardSelectionShowsThePreview) {
    tree.file("car/only/screen.jpg", fixtures::makeJpeg(120, 80, 0xff0000));
    start();
    chooseFirstCarByKeyboard();
    fMain->ListBox1->setFocus();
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
    fs::remove(tree / "no_screen.jpg");
    clickEntry(fMain->ListBox1, "none");
    EXPECT_EQ(dialogs.reports, QStringList{"Cannot open file no_screen.jpg."});
    EXPECT_EQ(shownSize(), QSize(120, 80));

    dialogs.clear();
    tree.file("no_screen.jpg", "not a picture");
    clickEntry(fMain->ListBox1, "none");
    EXPECT_EQ(dialogs.reports, QStringList{QString("JPEG error #%1.").arg(JERR_NO_SOI)});
    EXPECT_EQ(shownSize(), QSize(120, 80));
}

TEST_F(Browsing, EmptyPreviewFailsOnceAtItsFirstDrawAfterThePaint) {
    tree.file("car/empty/screen.jpg");
    start();
    chooseFirstCarByKeyboard();
    clickEntry(fMain->ListBox1, "empty");
    EXPECT_EQ(shownSize(), QSize(0, 0));
    fMain->Image1->grab();
    EXPECT_TRUE(dialogs.reports.isEmpty()) << "reported inside the paint";
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.reports, QStringList{QString("JPEG error #%1.").arg(JERR_INPUT_EMPTY)});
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
    fMain->ListBox1->setFocus();
    QTest::keyClick(fMain->ListBox1, Qt::Key_Home);
    EXPECT_EQ(shownSize(), QSize(30, 20));
    EXPECT_EQ(fMain->currentCar(), "voiture_\xE9t\xE9");
    EXPECT_EQ(fMain->currentSkin(), "rouge_\xE9");
}

TEST_F(Browsing, CarFolderDeletedAfterStartGivesAnEmptySkinList) {
    tree.folder("car/red");
    start();
    fs::remove_all(tree / "car");
    chooseFirstCarByKeyboard();
    EXPECT_EQ(fMain->ListBox1->count(), 0);
    EXPECT_TRUE(dialogs.reports.isEmpty());
}

using Drawing = Browsing;

TEST_F(Drawing, PreviewIsDrawnAtNaturalSizeCutAtTheEdges) {
    fixtures::JpegOptions big;
    big.width = 700;
    big.height = 520;
    const auto colour = [](int x, int y) { return (x < 600 ? 0xff0000u : 0x0000ffu) | (y < 450 ? 0 : 0x00ff00u); };
    tree.file("car/big/screen.jpg", fixtures::makeJpeg(big, colour));
    tree.file("car/small/screen.jpg", fixtures::makeJpeg(100, 50, 0xff0000));
    start();
    chooseFirstCarByKeyboard();

    clickEntry(fMain->ListBox1, "big");
    QImage shown = fMain->Image1->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(640, 480));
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
    EXPECT_FALSE(picture->decodeAttempted());
    fMain->Image1->grab();
    EXPECT_TRUE(picture->decodeAttempted());
    const auto* pixels = picture->pixels();
    fMain->Image1->grab();
    EXPECT_EQ(picture->pixels(), pixels);
}

using Closing = testsupport::WindowFixture;

TEST_F(Closing, FileCloseEndsTheProgramWithExitCodeZeroEvenWithTheStatusWindowOpen) {
    start();
    fStatus->showStatus();
    QTimer::singleShot(0, [] { fMain->Close1->trigger(); });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(fMain->isVisible()) << "the main window is not hidden first";
}

TEST_F(Closing, ClosingTheOtherWindowsOnlyHidesThem) {
    start();
    fStatus->showStatus();
    QTimer::singleShot(0, [] { fStatus->close(); });
    QTimer::singleShot(0, [] { fPickDir->close(); });
    QTimer::singleShot(200, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 7) << "the program ended";
    EXPECT_FALSE(fStatus->isVisible());
    EXPECT_TRUE(fMain->isVisible());
}

}  // namespace
