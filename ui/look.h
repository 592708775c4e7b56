// The look the windows share: the designed font and the wait cursor.
#pragma once

#include <QWidget>

namespace look {

// The windows' designed font size: 11 pixels high, used by all their controls.
void applyDesignedFont(QWidget* window);

// The wait cursor for the span of a long handler; restore() ends it early,
// before a message is shown.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    void restore();

private:
    bool active_ = true;
};

}  // namespace look
