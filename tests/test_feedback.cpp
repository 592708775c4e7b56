#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <new>

#include "tests/support/RecordingDialogs.h"
#include "core/shared/failure.h"
#include "app/application.h"
#include "platform/fs.h"
#include "tests/support/Portable.h"
#include "ui/feedback.h"

namespace {

// The first letter keeps its case, so "glarv" stays as it is while "SKIN" becomes "Skin". Both
// kinds of slash are expected to cut on whichever platform runs this. The folder is dropped before
// the dot is looked for: "D:\\a.b\\tool" gives "tool", not "a". A name that begins with its dot
// leaves an empty title.
TEST(TitleRule, TakesTheFileNameUpToItsFirstDotInLowerCaseAfterTheFirstLetter) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Program Files\\Tools\\SkinTOOL.Beta.exe", "Skintool"},
        {"/usr/local/bin/GlarvSkinSelector", "Glarvskinselector"},
        {"GlarvSkinSelector.exe", "Glarvskinselector"},
        {"build/app/GlarvSkinSelector", "Glarvskinselector"},
        {"D:\\a.b\\tool", "tool"},
        {"SKIN", "Skin"},
        {"glarv", "glarv"},
        {"x", "x"},
        {"", ""},
        {".hidden", ""},
    };
    for (const auto& [path, title] : cases) EXPECT_EQ(app::titleFromProgramPath(path), title) << path;
}

// Beyond ASCII, in the platform's encoding: UTF-8 here, the ANSI code page on
// Windows, where these letters are single bytes.
TEST(TitleRule, LowersEveryLetterAfterTheFirstInThePlatformsEncoding) {
    // The first letter may take several bytes: in UTF-8 "É" is 0xC3 0x89, and "ÉTÉ" must keep that
    // pair while the last "É" is lowered. Treating single bytes as letters would fail here.
    const std::pair<const char8_t*, const char8_t*> cases[] = {
        {u8"GlarvÜBER.exe", u8"Glarvüber"},
        {u8"ÉTÉ.exe", u8"Été"},
        {u8"ŒUVRE", u8"Œuvre"},
    };
    for (const auto& [file, title] : cases) {
        const std::string path = "games" + std::string(1, platform::kSeparator) + testsupport::narrowName(file);
        EXPECT_EQ(app::titleFromProgramPath(path), testsupport::narrowName(title)) << path;
    }
}

// Paths and titles are raw bytes in the named encoding, so a case means something only where the
// program runs with that encoding.
struct TitleCase {
    const char* encoding;  // the narrow encoding the case is for; "" for any
    std::string path;
    std::string title;
};

// googletest finds this by the argument's type and uses it to name the case in its output;
// PrintToString escapes bytes that aren't printable.
void PrintTo(const TitleCase& c, std::ostream* out) { *out << c.encoding << ' ' << ::testing::PrintToString(c.path); }

class TitleRuleByEncoding : public ::testing::TestWithParam<TitleCase> {};

// A search for the last 0x5C byte would go wrong: in the path ending in 0x83 0x5C 0x83 0x74 0x83
// 0x67 "SKIN.exe" it would cut inside the first character and lose it. Characters have to be
// stepped over whole to find the real separator before them.
TEST_P(TitleRuleByEncoding, CutsAtTheLastSeparatorThatIsACharacterOfItsOwn) {
    const auto& c = GetParam();
    if (const std::string why = testsupport::otherEncodingReason(c.encoding); !why.empty()) GTEST_SKIP() << why;
    EXPECT_EQ(app::titleFromProgramPath(c.path), c.title);
}

// In code page 932 the second byte of a character may be 0x5C, a backslash on
// its own: "表" is 0x95 0x5C, "ソ" 0x83 0x5C; "ゲーム" is 0x83 0x51 0x81 0x5B
// 0x83 0x80, "フト" 0x83 0x74 0x83 0x67.
INSTANTIATE_TEST_SUITE_P(Paths, TitleRuleByEncoding,
                         ::testing::Values(TitleCase{"UTF-8", "/opt/\xE8\xA1\xA8/\xE8\xA1\xA8.exe", "\xE8\xA1\xA8"},
                                           TitleCase{"cp932", "\x95\x5C.exe", "\x95\x5C"},
                                           TitleCase{"cp932", "C:\\\x83\x51\x81\x5B\x83\x80\\\x95\x5C.exe", "\x95\x5C"},
                                           TitleCase{"cp932", "C:\\\x95\x5C\\Tool.Beta.exe", "Tool"},
                                           TitleCase{"cp932", "D:\\Games\\\x83\x5C\x83\x74\x83\x67SKIN.exe",
                                                     "\x83\x5C\x83\x74\x83\x67skin"}));

// The last character is compared with the full stop, 0x2E. A colon (0x3A), a question mark (0x3F)
// or a digit lies above it and gets one; a space, "!", the quote and ")" lie below and don't. The
// last byte of "café" is 0xA9, which is above only when bytes count as unsigned. Empty text stays
// empty.
TEST(FullStopRule, AddsOneOnlyAfterCharactersAboveTheFullStop) {
    const std::pair<const char*, const char*> cases[] = {
        {"Disk full", "Disk full."},
        {"Cannot open file no_screen.jpg", "Cannot open file no_screen.jpg."},
        {"JPEG error #42", "JPEG error #42."},
        {"Why:", "Why:."},
        {"Really?", "Really?."},
        {"Done.", "Done."},
        {"An Error Occured!", "An Error Occured!"},
        {"(code 5)", "(code 5)"},
        {"quoted\"", "quoted\""},
        {"trailing ", "trailing "},
        {"", ""},
        {"caf\xC3\xA9", "caf\xC3\xA9."},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(feedback::withFullStop(text), shown) << text;
}

class Reports : public ::testing::Test {
protected:
    testsupport::RecordingDialogs& dialogs = testsupport::dialogs();
    // The recorder is shared between tests, so what an earlier one left is dropped first.
    void SetUp() override { dialogs.clear(); }
};

// Three kinds of throw: the program's own error, a standard exception, and an int, which only a
// catch-all can take. The texts must come in the order thrown, and as reports, not as messages.
TEST_F(Reports, EachFailureEscapingAHandlerIsReportedWithItsText) {
    feedback::guarded([] { throw core::IoError(platform::error::kDiskFull); });
    feedback::guarded([] { throw std::bad_alloc(); });
    feedback::guarded([] { throw 42; });
    EXPECT_EQ(dialogs.reports, (QStringList{"Disk full.", "Out of memory.", "Unknown failure."}));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// The list is still empty right after the call; the report comes only when processEvents runs what
// was queued.
TEST_F(Reports, ALaterReportWaitsForTheCurrentEventToEnd) {
    feedback::reportFailureLater("JPEG error #42");
    EXPECT_TRUE(dialogs.reports.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.reports, QStringList{"JPEG error #42."});
}

// The real dialogs, inspected while they are up and then closed with OK.
class RealDialogs : public ::testing::Test {
protected:
    // Copies of what the box showed, since the test compares them after the dialog call has
    // returned.
    struct Seen {
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons;
        bool modal = false;
        bool hasDefault = false;
        bool centred = false;
    } seen;

    void SetUp() override { feedback::setDialogs(nullptr); }
    // Without this, later tests would open real modal boxes and wait for someone to close them.
    void TearDown() override { feedback::setDialogs(&testsupport::dialogs()); }

    // Call this before the dialog is opened. The timer can't fire until events are handled, which
    // happens inside the modal dialog's own loop, when the box is the active modal widget.
    void inspectAndAccept() {
        QTimer::singleShot(0, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen.caption = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            seen.modal = box->isModal();
            // The "&" that marks a keyboard shortcut is taken out, so "&OK" and "OK" compare
            // equal.
            for (auto* button : box->buttons()) seen.buttons << button->text().remove('&');
            seen.hasDefault = box->defaultButton() != nullptr;
            const auto* buttonRow = box->findChild<QDialogButtonBox*>();
            seen.centred = buttonRow && buttonRow->centerButtons();
            // The click comes last: it closes the box and lets the waiting dialog call return.
            box->buttons().first()->click();
        });
    }
};

TEST_F(RealDialogs, MessageBoxHasTheTitleNoIconAndOneOkButton) {
    inspectAndAccept();
    feedback::showMessage("settings.dat missing, pick your Glarv-folder");
    EXPECT_EQ(seen.caption, feedback::title());
    // Needed beside the comparison above, which two empty titles would pass as well.
    EXPECT_FALSE(seen.caption.isEmpty());
    EXPECT_EQ(seen.text, "settings.dat missing, pick your Glarv-folder");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, QStringList{"OK"});
    EXPECT_TRUE(seen.hasDefault);
    EXPECT_TRUE(seen.centred);
    EXPECT_TRUE(seen.modal);
}

// The text is passed without a full stop and shown with one; a plain message, as in the test
// before, is shown as given.
TEST_F(RealDialogs, ErrorReportHasTheTitleTheStopIconAndTheFullStop) {
    inspectAndAccept();
    feedback::reportFailure("Disk full");
    EXPECT_EQ(seen.caption, feedback::title());
    EXPECT_EQ(seen.text, "Disk full.");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, QStringList{"OK"});
}

// Owned by the main window, so that neither has a task bar button of its
// own, yet centred on the screen, not over the main window; also while the
// main window isn't shown yet (the start-up's message).
TEST_F(RealDialogs, BothAreOwnedByTheMainWindowAndCentredOnTheScreen) {
    QWidget mainWindow;
    // Placed so that its centre, (477, 403), is away from a usual screen's: on 1920 by 1080 that
    // is near (959, 539). A box centred over the window would then fail the check below.
    mainWindow.setGeometry(97, 135, 761, 537);
    feedback::setMainWindow(&mainWindow);
    // The hidden state has to come first, as the window stays shown from the second round on.
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "main window shown" : "main window not shown yet");
        if (shown) {
            mainWindow.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
        }
        for (const bool report : {false, true}) {
            SCOPED_TRACE(report ? "error report" : "message box");
            QWidget* owner = nullptr;
            QWindow* transientParent = nullptr;
            QPoint centre, screenCentre;
            // Captures locals by reference, which holds because the dialog call below returns only
            // after this has run and clicked.
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                owner = box->parentWidget();
                transientParent = box->windowHandle()->transientParent();
                centre = box->frameGeometry().center();
                screenCentre = box->screen()->availableGeometry().center();
                box->buttons().first()->click();
            });
            if (report) {
                feedback::reportFailure("Disk full");
            } else {
                feedback::showMessage("settings.dat missing, pick your Glarv-folder");
            }
            EXPECT_EQ(owner, &mainWindow);
            // The native windows are compared only once the main window is on the screen; before
            // that the owning widget alone is checked.
            if (shown) {
                EXPECT_EQ(transientParent, mainWindow.windowHandle());
            }
            // Allows for rounding when sizes are odd or even: one pixel off in both directions
            // adds up to 2 and passes.
            EXPECT_LE((centre - screenCentre).manhattanLength(), 2) << centre.x() << "," << centre.y();
        }
    }
    // The window is a local of this test, so it is let go before it is destroyed.
    feedback::setMainWindow(nullptr);
}

}  // namespace
