/*
 * Tells a user's choice in a combo box apart from a mere confirmation of the entry already
 * current. Clicks, keys and wheel turns, on the box or its opened list, note the current index,
 * and the activated signal is compared with that note.
 */
#include "ui/CarListBox.h"

#include <QAbstractItemView>
#include <QEvent>

namespace {

bool isMouseButton(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick;
}

bool isUserInput(QEvent::Type type) {
    return isMouseButton(type) || type == QEvent::KeyPress || type == QEvent::Wheel;
}

}  // namespace

CarListBox::CarListBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    // The opened list takes its keys and clicks itself; watch them before the
    // combo box's own filter does (the filter installed last runs first).
    view()->installEventFilter(this);
    view()->viewport()->installEventFilter(this);
    if (QWidget* popup = view()->parentWidget()) popup->installEventFilter(this);
    connect(this, &QComboBox::activated, this, [this](int index) {
        // With index 2 noted, Enter on entry 2 emits nothing, but a click on it emits
        // userChose(2).
        if (index != indexBeforeInput_ || inputByMouse_) emit userChose(index);
        indexBeforeInput_ = index;
    });
}

void CarListBox::inputStarts(QEvent* event) {
    if (!isUserInput(event->type())) return;
    // Has to run before the base class handles the event, which may change the index.
    indexBeforeInput_ = currentIndex();
    inputByMouse_ = isMouseButton(event->type());
}

bool CarListBox::eventFilter(QObject* watched, QEvent* event) {
    inputStarts(event);
    return QComboBox::eventFilter(watched, event);
}

bool CarListBox::event(QEvent* event) {
    inputStarts(event);
    return QComboBox::event(event);
}
