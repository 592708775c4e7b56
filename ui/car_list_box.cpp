#include "ui/car_list_box.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QProxyStyle>

namespace {

// The application's style, except that a drop-down list opens as a list
// below the control showing at most its number of visible entries, as on
// Windows. Fusion, say, opens it as a menu over the chosen entry, as tall as
// the screen allows.
class ListBelowStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

bool isMouseButton(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick;
}

bool isUserInput(QEvent::Type type) { return isMouseButton(type) || type == QEvent::KeyPress || type == QEvent::Wheel; }

}  // namespace

CarListBox::CarListBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    // Before view(): the opened list takes its kind from the style when it is made.
    auto* listBelow = new ListBelowStyle(QApplication::style()->name());
    listBelow->setParent(this);
    setStyle(listBelow);
    // The opened list takes its keys and clicks itself; watch them before the
    // combo box's own filter does (the filter installed last runs first).
    view()->installEventFilter(this);
    view()->viewport()->installEventFilter(this);
    if (QWidget* popup = view()->parentWidget()) popup->installEventFilter(this);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index != indexBeforeInput_ || inputByMouse_) emit userChose(index);
        indexBeforeInput_ = index;
    });
}

void CarListBox::inputStarts(QEvent* event) {
    if (!isUserInput(event->type())) return;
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
