#include "ui/skin_list_box.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "ui/name_list_model.h"
#include "ui/selection.h"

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

SkinListBox::SkinListBox(QWidget* parent) : QListView(parent), names_(new NameListModel(this)) {
    setModel(names_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!inUserInput_) return;
        changedByUser_ = true;
        emit userSelected();
    });
}

void SkinListBox::clear() { names_->clear(); }

void SkinListBox::setToolTips(std::function<QString(const std::string&)> toolTipOf) {
    names_->setToolTips(std::move(toolTipOf));
}

void SkinListBox::append(std::vector<std::string> names) { names_->append(std::move(names)); }

int SkinListBox::count() const { return names_->rowCount(); }

const std::string& SkinListBox::nameAt(int row) const { return names_->nameAt(row); }

QString SkinListBox::textAt(int row) const { return names_->index(row).data().toString(); }

int SkinListBox::rowOf(const QString& text) const {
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

QItemSelectionModel::SelectionFlags SkinListBox::selectionCommand(const QModelIndex& index, const QEvent* event) const {
    // A single-selection list box never loses its selection to a gesture.
    return selection::neverCleared(index, QListView::selectionCommand(index, event));
}

void SkinListBox::mousePressEvent(QMouseEvent* event) {
    // Only the left button selects; the others do nothing, as in a list box.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    leftPressed_ = true;
    UserInputScope scope(inUserInput_, changedByUser_);
    QListView::mousePressEvent(event);
    // A click on the entry already selected counts as a selection too.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!changedByUser_ && index.isValid() && selectionModel()->isSelected(index)) emit userSelected();
}

void SkinListBox::mouseMoveEvent(QMouseEvent* event) {
    // A drag selects only after a left press of ours.
    if (!leftPressed_) {
        event->accept();
        return;
    }
    UserInputScope scope(inUserInput_, changedByUser_);
    QListView::mouseMoveEvent(event);
}

void SkinListBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !leftPressed_) {
        event->accept();
        return;
    }
    leftPressed_ = false;
    UserInputScope scope(inUserInput_, changedByUser_);
    QListView::mouseReleaseEvent(event);
}

void SkinListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    leftPressed_ = true;
    UserInputScope scope(inUserInput_, changedByUser_);
    QListView::mouseDoubleClickEvent(event);
}

bool SkinListBox::selectFromTheTop(QKeyEvent* event) {
    if (selectedIndex() >= 0 || count() == 0) return false;
    int row = -1;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_PageUp: row = 0; break;
    case Qt::Key_End: row = count() - 1; break;
    case Qt::Key_PageDown:
        // One page on from the first entry, as the view pages from there.
        selectionModel()->setCurrentIndex(names_->index(0), QItemSelectionModel::NoUpdate);
        row = moveCursor(MovePageDown, event->modifiers()).row();
        if (row < 0) row = 0;
        break;
    default: return false;
    }
    const QModelIndex index = names_->index(row);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
    event->accept();
    return true;
}

void SkinListBox::keyPressEvent(QKeyEvent* event) {
    UserInputScope scope(inUserInput_, changedByUser_);
    if (selectFromTheTop(event)) return;
    // Focus makes the first entry current without selecting it; with nothing
    // selected, type-ahead searches from the top rather than past it.
    if (selectedIndex() < 0 && currentIndex().isValid()) {
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    QListView::keyPressEvent(event);
}
