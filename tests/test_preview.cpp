// The preview: a selected skin's picture or the fallback, what fails and how
// it is reported, and how the picture is drawn.
#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <utility>

#include <jerror.h>

#include "tests/support/BrowsingFixture.h"
#include "tools/JpegWriter.h"
#include "ui/picture_control.h"
#include "ui/skin_list_box.h"
#include "ui/uMain.h"

namespace fs = std::filesystem;

namespace {

using testsupport::Browsing;

// The pictures have different sizes, so the size alone tells which one is shown; 64x48 is the
// fallback's. A skin gets the fallback when its folder has no screen.jpg, when that file is no
// picture, and when the name belongs to a folder. SCREEN.JPG counts as the skin's own picture.
TEST_F(Browsing, ASkinsPreviewOrTheFallbackWithoutAMessage) {
    tree.file("car/red/screen.jpg", fixtures::makeJpeg(120, 80, 0xff0000));
    tree.file("car/caps/SCREEN.JPG", fixtures::makeJpeg(90, 30, 0x00ff00));
    tree.folder("car/none");
    tree.file("car/text/screen.jpg", "not a picture");
    tree.folder("car/folder/screen.jpg");
    start();
    chooseCar("car");
    const std::pair<const char*, QSize> cases[] = {{"red", QSize(120, 80)},
                                                   {"none", QSize(64, 48)},
                                                   {"caps", QSize(90, 30)},
                                                   {"text", QSize(64, 48)},
                                                   {"folder", QSize(64, 48)}};
    for (const auto& [skin, size] : cases) {
        clickEntry(fMain->ListBox1, skin);
        EXPECT_EQ(shownSize(), size) << skin;
    }
    // Checked once after all five clicks, so a message raised by any of the skins would still be
    // in these lists.
    EXPECT_TRUE(dialogs.reports.isEmpty());
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(Browsing, ClickingTheShownSkinAgainLoadsItAgainFromTheDisk) {
    tree.file("car/red/screen.jpg", fixtures::makeJpeg(120, 80, 0xff0000));
    start();
    chooseCar("car");
    clickEntry(fMain->ListBox1, "red");
    ASSERT_EQ(shownSize(), QSize(120, 80));
    // The file changes while its entry stays selected. Were a click on the selected entry ignored,
    // or the earlier picture reused, the size would still read 120x80.
    tree.file("car/red/screen.jpg", fixtures::makeJpeg(50, 40, 0x0000ff));
    clickEntry(fMain->ListBox1, "red");
    EXPECT_EQ(shownSize(), QSize(50, 40));
}

TEST_F(Browsing, KeyboardSelectionShowsThePreview) {
    tree.file("car/only/screen.jpg", fixtures::makeJpeg(120, 80, 0xff0000));
    start();
    chooseCar("car");
    fMain->ListBox1->setFocus();
    QTest::keyClick(fMain->ListBox1, Qt::Key_Home);
    EXPECT_EQ(fMain->ListBox1->selectedIndex(), 0);
    EXPECT_EQ(shownSize(), QSize(120, 80));
}

TEST_F(Browsing, BothPicturesMissingReportsTheFallbackAndKeepsThePreview) {
    tree.file("car/red/screen.jpg", fixtures::makeJpeg(120, 80, 0xff0000));
    tree.folder("car/none");
    start();
    chooseCar("car");
    clickEntry(fMain->ListBox1, "red");
    // The fallback goes only after red is on show, so there is an earlier picture to keep when
    // both files fail.
    fs::remove(tree / "no_screen.jpg");
    clickEntry(fMain->ListBox1, "none");
    EXPECT_EQ(dialogs.reports, QStringList{"Cannot open file no_screen.jpg."});
    EXPECT_EQ(shownSize(), QSize(120, 80));

    // The lists are compared whole, so the first report has to go before the second failure. This
    // time the fallback can be opened but doesn't start as a JPEG does, which gives libjpeg's own
    // error number.
    dialogs.clear();
    tree.file("no_screen.jpg", "not a picture");
    clickEntry(fMain->ListBox1, "none");
    EXPECT_EQ(dialogs.reports, QStringList{QString("JPEG error #%1.").arg(JERR_NO_SOI)});
    EXPECT_EQ(shownSize(), QSize(120, 80));
}

// An empty file isn't replaced by the fallback at the click, as a text file is: it is taken as a
// 0x0 picture, and the error comes only when drawing first tries to decode it.
TEST_F(Browsing, EmptyPreviewFailsOnceAtItsFirstDrawAfterThePaint) {
    tree.file("car/empty/screen.jpg");
    start();
    chooseCar("car");
    clickEntry(fMain->ListBox1, "empty");
    EXPECT_EQ(shownSize(), QSize(0, 0));
    // grab() paints at once without running the event loop, so a report put off until after the
    // paint can't appear before processEvents().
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

using Drawing = Browsing;

TEST_F(Drawing, PreviewIsDrawnAtNaturalSizeCutAtTheEdges) {
    fixtures::JpegOptions big;
    big.width = 700;
    big.height = 520;
    // Red turns to blue from x = 600, and green is added from y = 450. At (630, 470) both apply:
    // 0x0000ff with 0x00ff00 gives 0x00ffff.
    const auto colour = [](int x, int y) { return (x < 600 ? 0xff0000u : 0x0000ffu) | (y < 450 ? 0 : 0x00ff00u); };
    tree.file("car/big/screen.jpg", fixtures::makeJpeg(big, colour));
    tree.file("car/small/screen.jpg", fixtures::makeJpeg(100, 50, 0xff0000));
    start();
    chooseCar("car");

    clickEntry(fMain->ListBox1, "big");
    QImage shown = fMain->Image1->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(640, 480));
    // JPEG is lossy, so each channel may be off by up to 39. The window colour below doesn't come
    // from a JPEG and is compared exactly.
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
    // Right of, below and diagonally beyond the 100x50 picture the window colour must be back,
    // with nothing left of the big picture drawn before.
    EXPECT_EQ(shown.pixel(150, 10), window);
    EXPECT_EQ(shown.pixel(10, 100), window);
    EXPECT_EQ(shown.pixel(639, 479), window);
}

TEST_F(Drawing, AStillShownPictureDecodesOnlyOnce) {
    tree.file("car/red/screen.jpg", fixtures::makeJpeg(120, 80, 0xff0000));
    start();
    chooseCar("car");
    clickEntry(fMain->ListBox1, "red");
    const auto* picture = fMain->Image1->picture();
    // The click alone must not decode; the first paint does.
    EXPECT_FALSE(picture->decodeAttempted());
    fMain->Image1->grab();
    EXPECT_TRUE(picture->decodeAttempted());
    const auto* pixels = picture->pixels();
    fMain->Image1->grab();
    // The same address after a second paint means the decoded pixels were kept and used again.
    EXPECT_EQ(picture->pixels(), pixels);
}

}  // namespace
