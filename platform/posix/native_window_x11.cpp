// X11: a window kept out of the task bar through the window manager's
// _NET_WM_STATE, set on the window before it is mapped, through the toolkit's
// own connection. The toolkit, when it maps the window, adds its own states
// to those it finds there.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/native_window.h"

namespace platform {

namespace {

struct FreeReply {
    void operator()(void* reply) const noexcept { std::free(reply); }
};
template <typename Reply>
using UniqueReply = std::unique_ptr<Reply, FreeReply>;

xcb_atom_t atomNamed(xcb_connection_t* c, const char* name) {
    const UniqueReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

void setUpApplicationWindow(NativeWindow) {}

void ownByApplicationWindow(NativeWindow) {}

void skipTaskBar(NativeDisplay display, NativeWindow window) {
    auto* const c = static_cast<xcb_connection_t*>(display);
    if (!c || xcb_connection_has_error(c) || window == 0) return;
    const xcb_window_t id = static_cast<xcb_window_t>(window);
    const xcb_atom_t state = atomNamed(c, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atomNamed(c, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE) return;

    std::vector<xcb_atom_t> states;
    const UniqueReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (!reply) return;  // no such window
    if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        states.assign(atoms, atoms + xcb_get_property_value_length(reply.get()) / sizeof(xcb_atom_t));
    }
    if (std::find(states.begin(), states.end(), skipTaskbar) != states.end()) return;
    states.push_back(skipTaskbar);
    // Checked, so that an error comes back here instead of into the
    // toolkit's event queue, where it would be reported.
    const auto cookie = xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                                                    static_cast<std::uint32_t>(states.size()), states.data());
    std::free(xcb_request_check(c, cookie));
}

}  // namespace platform
