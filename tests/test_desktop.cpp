// X11: a window kept out of the task bar carries _NET_WM_STATE_SKIP_TASKBAR
// beside the states it had, once. On the X display DISPLAY names, or else on
// an Xvfb of its own (scripts/test's linux stage installs it); skipped when
// there is neither. Built on POSIX systems only.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/native_window.h"
#include "tools/SpawnedProgram.h"

namespace {

// Without a display, an Xvfb started for this program's tests and ended after
// them; it writes its display's number to our pipe once it takes clients.
class VirtualDisplay : public ::testing::Environment {
public:
    void SetUp() override {
        if (std::getenv("DISPLAY")) return;
        server_ = std::make_unique<fixtures::SpawnedProgram>(
            "Xvfb",
            std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"},
            fixtures::SpawnedProgram::Input::Closed, fixtures::SpawnedProgram::Output::Pipe);
        std::string number;
        if (server_->started() && server_->readLine(number) && !number.empty())
            ::setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    void TearDown() override {
        if (!server_ || !server_->started()) return;
        server_->signal(SIGTERM);
        server_->wait();
    }

private:
    std::unique_ptr<fixtures::SpawnedProgram> server_;
};

const auto* const kVirtualDisplay = ::testing::AddGlobalTestEnvironment(new VirtualDisplay);

class XWindow : public ::testing::Test {
protected:
    xcb_connection_t* c = nullptr;
    xcb_window_t window = 0;

    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is not set)";
        c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) GTEST_SKIP() << "the X display can't be reached";
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        sync();
    }
    void TearDown() override {
        if (window) xcb_destroy_window(c, window);
        if (c) xcb_disconnect(c);
    }

    // Waits until the server has done what was asked.
    void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }
    std::vector<xcb_atom_t> states() {
        auto* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 1024), nullptr);
        std::vector<xcb_atom_t> found;
        if (reply && reply->format == 32) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            found.assign(atoms, atoms + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return found;
    }
};

TEST_F(XWindow, KeptOutOfTheTaskBarOnceBesideItsOtherStates) {
    EXPECT_TRUE(states().empty());
    platform::skipTaskBar(c, window);
    EXPECT_EQ(states(), std::vector<xcb_atom_t>{atom("_NET_WM_STATE_SKIP_TASKBAR")});

    const xcb_atom_t above = atom("_NET_WM_STATE_ABOVE");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &above);
    sync();
    platform::skipTaskBar(c, window);
    platform::skipTaskBar(c, window);
    EXPECT_EQ(states(), (std::vector<xcb_atom_t>{above, atom("_NET_WM_STATE_SKIP_TASKBAR")}));
}

}  // namespace
