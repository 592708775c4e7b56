/*
 * Sets a window's font and pairs each override cursor with one restore.
 */
#include "ui/look.h"

#include <QGuiApplication>

namespace look {

void applyDesignedFont(QWidget* window) {
    QFont font = window->font();
    font.setPixelSize(11);
    window->setFont(font);
}

WaitCursor::WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

WaitCursor::~WaitCursor() { restore(); }

void WaitCursor::restore() {
    // Qt stacks override cursors: a second pop would remove another holder's.
    if (active_) QGuiApplication::restoreOverrideCursor();
    active_ = false;
}

}  // namespace look
