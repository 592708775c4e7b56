// The program's windows as Windows itself sees them: on Qt's Windows
// platform (not offscreen), read back through the system's own calls. One
// application window, out of sight and titled with the application's title,
// owns every window; it alone has a task bar button; the main window and the
// status window can each be in front of the other; its button minimizes,
// restores and closes the program. Built for Windows only;
// CI runs it under Wine, on the Windows stage's X display.
#include <gtest/gtest.h>
#include <windows.h>

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/startup.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/TempTree.h"
#include "ui/feedback.h"
#include "ui/uMain.h"
#include "ui/uPickDir.h"
#include "ui/uStatus.h"

namespace testsupport {

RecordingDialogs& dialogs() {
    static RecordingDialogs recorder;
    return recorder;
}

}  // namespace testsupport

namespace {

HWND handleOf(QWidget* window) { return reinterpret_cast<HWND>(window->winId()); }

// The task bar's rule: a shown window gets a button of its own when it asks
// for one, or when it is neither owned nor a tool window.
bool hasTaskBarButton(HWND window) {
    if (!::IsWindowVisible(window)) return false;
    const LONG_PTR exStyle = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
    if (exStyle & WS_EX_APPWINDOW) return true;
    return !(exStyle & WS_EX_TOOLWINDOW) && !::GetWindow(window, GW_OWNER);
}

BOOL CALLBACK collectTaskBarWindow(HWND window, LPARAM found) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process == ::GetCurrentProcessId() && hasTaskBarButton(window))
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}

// This program's windows that have a task bar button.
std::vector<HWND> taskBarWindows() {
    std::vector<HWND> found;
    ::EnumWindows(collectTaskBarWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Whether `upper` stands in front of `lower` in the system's z-order.
bool inFrontOf(HWND upper, HWND lower) {
    for (HWND window = ::GetWindow(lower, GW_HWNDPREV); window; window = ::GetWindow(window, GW_HWNDPREV)) {
        if (window == upper) return true;
    }
    return false;
}

std::wstring captionOf(HWND window) {
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 256);
    return text;
}

class ApplicationWindow : public ::testing::Test {
protected:
    testsupport::TempTree tree;
    std::unique_ptr<TfMain> fMain;

    void SetUp() override {
        tree.enter();
        testsupport::dialogs().clear();
        fMain = startup::createAndShowWindows();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fMain.get()));
    }
    void TearDown() override { fMain.reset(); }

    HWND applicationWindow() { return ::GetWindow(handleOf(fMain.get()), GW_OWNER); }
};

TEST_F(ApplicationWindow, OwnsTheWindowsAndHasTheProgramsOneTaskBarButton) {
    fMain->fStatus->clear();
    fMain->fStatus->showStatus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fMain->fStatus.get()));

    const HWND application = applicationWindow();
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(::GetWindow(application, GW_OWNER), nullptr);
    EXPECT_EQ(::GetWindow(handleOf(fMain->fStatus.get()), GW_OWNER), application);
    EXPECT_EQ(::GetWindow(handleOf(fMain->fPickDir.get()), GW_OWNER), application);
    EXPECT_EQ(taskBarWindows(), std::vector<HWND>{application});

    // Titled with the application's title, not the main window's caption,
    // with the program's icon, and of no size.
    EXPECT_EQ(captionOf(application), feedback::title().toStdWString());
    EXPECT_NE(captionOf(application), L"Glarv Skin Selector");
    EXPECT_NE(::SendMessageW(application, WM_GETICON, ICON_BIG, 0), 0);
    RECT place{};
    ::GetWindowRect(application, &place);
    EXPECT_EQ(place.right - place.left, 0);
    EXPECT_EQ(place.bottom - place.top, 0);
}

// As siblings under the application window, either stands in front of the
// other: a window the main window owned could never go behind it.
TEST_F(ApplicationWindow, TheMainAndTheStatusWindowCanEachBeInFrontOfTheOther) {
    const HWND main = handleOf(fMain.get());
    const HWND status = handleOf(fMain->fStatus.get());
    fMain->fStatus->clear();
    fMain->fStatus->showStatus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fMain->fStatus.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inFrontOf(status, main); }));

    // As a click on it does: to the front, and active.
    fMain->raise();
    fMain->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return inFrontOf(main, status) && ::GetForegroundWindow() == main; }))
        << "the main window stays behind the status window; foreground "
        << (::GetForegroundWindow() == main     ? "main"
            : ::GetForegroundWindow() == status ? "status"
                                                : "other")
        << ", main in front " << inFrontOf(main, status) << ", status in front " << inFrontOf(status, main)
        << ", active "
        << (::GetActiveWindow() == main     ? "main"
            : ::GetActiveWindow() == status ? "status"
                                            : "other");
    EXPECT_TRUE(fMain->fStatus->isVisible());

    // An install brings the status window to the front again.
    fMain->fStatus->showStatus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return inFrontOf(status, main); }));
    EXPECT_EQ(taskBarWindows(), std::vector<HWND>{applicationWindow()});
}

// The picker and both dialogs are owned by the application window too; the
// picker is still shown modally.
TEST_F(ApplicationWindow, OwnsThePickerAndTheMessageBoxWhileTheyAreUp) {
    const HWND application = applicationWindow();
    HWND pickerOwner = nullptr;
    bool pickerModal = false;
    QTimer::singleShot(0, [&] {
        if (!fMain->fPickDir->isVisible()) return;
        pickerOwner = ::GetWindow(handleOf(fMain->fPickDir.get()), GW_OWNER);
        pickerModal = QApplication::activeModalWidget() == fMain->fPickDir.get();
        fMain->fPickDir->close();
    });
    QTimer::singleShot(10000, [this] { fMain->fPickDir->close(); });
    fMain->PickGlarvDir1->trigger();
    EXPECT_EQ(pickerOwner, application);
    EXPECT_TRUE(pickerModal);

    // The real message box, not the recorder.
    feedback::setDialogs(nullptr);
    HWND boxOwner = nullptr;
    std::vector<HWND> buttons;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        boxOwner = ::GetWindow(handleOf(box), GW_OWNER);
        buttons = taskBarWindows();
        box->accept();
    });
    QTimer::singleShot(10000, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
    });
    feedback::showMessage("An Error Occured!");
    feedback::setDialogs(&testsupport::dialogs());
    EXPECT_EQ(boxOwner, application);
    EXPECT_EQ(buttons, std::vector<HWND>{application});
}

// What the task bar button does to the program, as the system sends it: the
// button's own commands reach the application window, the main window's
// minimize box reaches the main window.
TEST_F(ApplicationWindow, TheTaskBarButtonMinimizesRestoresAndClosesTheProgram) {
    const HWND application = applicationWindow();
    const HWND main = handleOf(fMain.get());
    const HWND status = handleOf(fMain->fStatus.get());
    fMain->fStatus->clear();
    fMain->fStatus->showStatus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fMain->fStatus.get()));
    fMain->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::GetActiveWindow() == main; }));

    // Minimized from the task bar: every window of the program goes with it.
    ::SendMessageW(application, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::IsIconic(application) != FALSE; }));
    EXPECT_FALSE(::IsWindowVisible(main));
    EXPECT_FALSE(::IsWindowVisible(status));
    EXPECT_EQ(taskBarWindows(), std::vector<HWND>{application});

    // Restored from the task bar: they come back, and one of them takes the
    // activation, never the application window out of sight.
    ::SendMessageW(application, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !::IsIconic(application); }));
    EXPECT_TRUE(::IsWindowVisible(main));
    EXPECT_TRUE(::IsWindowVisible(status));
    const auto nameOf = [&](HWND window) {
        return window == main          ? "main"
               : window == status      ? "status"
               : window == application ? "application"
               : window                ? "other"
                                       : "none";
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::GetActiveWindow() == main || ::GetActiveWindow() == status; }))
        << "active " << nameOf(::GetActiveWindow()) << ", foreground " << nameOf(::GetForegroundWindow());

    // The main window's minimize box minimizes the program too.
    ::SendMessageW(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::IsIconic(application) != FALSE; }));
    EXPECT_FALSE(::IsWindowVisible(main));
    EXPECT_FALSE(::IsWindowVisible(status));
    ::SendMessageW(application, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::IsWindowVisible(main) && ::IsWindowVisible(status); }));

    // Closed from the task bar: the main window's close, which ends the program.
    QEventLoop program;
    QTimer::singleShot(0, &program, [application] { ::SendMessageW(application, WM_SYSCOMMAND, SC_CLOSE, 0); });
    QTimer::singleShot(10000, &program, [&program] { program.exit(1); });
    EXPECT_EQ(program.exec(), 0) << "the program didn't end";
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The system's own windows, whatever the tests' environment says.
    qputenv("QT_QPA_PLATFORM", "windows");
    app::Application application(argc, argv);
    feedback::setDialogs(&testsupport::dialogs());
    return RUN_ALL_TESTS();
}
