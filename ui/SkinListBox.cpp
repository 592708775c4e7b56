#include "SkinListBox.h"

#include <QMouseEvent>

namespace {

// Marks the span of one user input event.
class UserInputScope {
public:
    UserInputScope(bool& inInput, bool& changed) : inInput_(inInput) {
        inInput_ = true;
        changed = false;
    }
    ~UserInputScope() { inInput_ = false; }

private:
    bool& inInput_;
};

}  // namespace

SkinListBox::SkinListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (!inUserInput_) return;
        changedByUser_ = true;
        emit userSelected();
    });
}

int SkinListBox::selectedIndex() const {
    const auto items = selectedItems();
    return items.isEmpty() ? -1 : row(items.first());
}

void SkinListBox::mousePressEvent(QMouseEvent* event) {
    UserInputScope scope(inUserInput_, changedByUser_);
    QListWidget::mousePressEvent(event);
    // A click on the entry already selected counts as a selection too.
    const QListWidgetItem* item = itemAt(event->position().toPoint());
    if (!changedByUser_ && event->button() == Qt::LeftButton && item && item->isSelected()) emit userSelected();
}

void SkinListBox::mouseMoveEvent(QMouseEvent* event) {
    UserInputScope scope(inUserInput_, changedByUser_);
    QListWidget::mouseMoveEvent(event);
}

void SkinListBox::keyPressEvent(QKeyEvent* event) {
    UserInputScope scope(inUserInput_, changedByUser_);
    // Focus makes the first entry current without selecting it; with nothing
    // selected, the first key should select rather than move past it.
    if (selectedIndex() < 0 && currentIndex().isValid()) {
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    QListWidget::keyPressEvent(event);
}
