/*
 * Turns selection changes of a list view into userSelected, but only while one of the three input
 * handlers is running. Each handler opens a UserInputScope, which raises the flag that the
 * selectionChanged lambda tests; a clear, append or selectRow called outside a handler leaves it
 * down and so stays silent. The lambda also records that it has signalled, which the mouse press
 * handler reads afterwards.
 */
#include "ui/SkinListBox.h"

#include <QMouseEvent>

#include "ui/NameListModel.h"

namespace {

// Marks the span of one user input event.
class UserInputScope {
public:
    UserInputScope(bool& inInput, bool& changed) : inInput_(inInput) {
        // Clearing the second flag on entry lets a handler tell a change made by this event from
        // one left by an earlier event.
        inInput_ = true;
        changed = false;
    }
    ~UserInputScope() { inInput_ = false; }

private:
    bool& inInput_;
};

}  // namespace

SkinListBox::SkinListBox(QWidget* parent) : QListView(parent), names_(new NameListModel(this)) {
    setModel(names_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    // Must follow setModel(), which gives the view a new selection model; a connection to the
    // earlier one would hear nothing.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!inUserInput_) return;
        changedByUser_ = true;
        emit userSelected();
    });
}

void SkinListBox::clear() { names_->clear(); }

void SkinListBox::append(std::vector<std::string> names) { names_->append(std::move(names)); }

int SkinListBox::count() const { return names_->rowCount(); }

const std::string& SkinListBox::nameAt(int row) const { return names_->nameAt(row); }

QString SkinListBox::textAt(int row) const { return names_->index(row).data().toString(); }

int SkinListBox::rowOf(const QString& text) const {
    // One hit is asked for from row 0 on, so of several rows showing the same text the topmost
    // wins.
    const auto found = names_->match(names_->index(0), Qt::DisplayRole, text, 1, Qt::MatchExactly);
    return found.isEmpty() ? -1 : found.first().row();
}

int SkinListBox::selectedIndex() const {
    const auto rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void SkinListBox::selectRow(int row) {
    selectionModel()->setCurrentIndex(names_->index(row), QItemSelectionModel::ClearAndSelect);
}

void SkinListBox::mousePressEvent(QMouseEvent* event) {
    UserInputScope scope(inUserInput_, changedByUser_);
    QListView::mousePressEvent(event);
    // A click on the entry already selected counts as a selection too.
    const QModelIndex index = indexAt(event->position().toPoint());
    // When the press changed the selection, the lambda has already signalled; testing
    // changedByUser_ keeps one click from signalling twice.
    if (!changedByUser_ && event->button() == Qt::LeftButton && index.isValid() &&
        selectionModel()->isSelected(index)) {
        emit userSelected();
    }
}

void SkinListBox::mouseMoveEvent(QMouseEvent* event) {
    UserInputScope scope(inUserInput_, changedByUser_);
    QListView::mouseMoveEvent(event);
}

void SkinListBox::keyPressEvent(QKeyEvent* event) {
    UserInputScope scope(inUserInput_, changedByUser_);
    // Focus makes the first entry current without selecting it; with nothing
    // selected, the first key should select rather than move past it.
    if (selectedIndex() < 0 && currentIndex().isValid()) {
        // NoUpdate drops the current entry without touching the selection, so this step raises no
        // signal itself.
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    QListView::keyPressEvent(event);
}
