/*
 * Serves names_ to views, row n being element n. append(), clear() and removeRows() change the
 * vector only between Qt's begin and end calls, which keep views and selections in step. data()
 * converts the name anew on each request and stores no text.
 */
#include "ui/name_list_model.h"

#include "ui/shown_text.h"

NameListModel::NameListModel(QObject* parent) : QAbstractListModel(parent) {}

void NameListModel::append(std::vector<std::string> names) {
    if (names.empty()) return;
    const int first = static_cast<int>(names_.size());
    // The last row is inclusive: 3 names added to 5 announce rows 5 to 7.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(names.size()) - 1);
    if (names_.empty()) {
        names_ = std::move(names);
    } else {
        names_.insert(names_.end(), std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
    }
    endInsertRows();
}

void NameListModel::clear() {
    if (names_.empty()) return;
    beginResetModel();
    names_.clear();
    endResetModel();
}

int NameListModel::rowCount(const QModelIndex& parent) const {
    // Entries have no children, so only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(names_.size());
}

QVariant NameListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(names_.size())) return {};
    if (role == Qt::ToolTipRole && toolTipOf_) {
        const QString tip = toolTipOf_(names_[static_cast<std::size_t>(index.row())]);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    return text::fromNative(names_[static_cast<std::size_t>(index.row())]);
}

bool NameListModel::removeRows(int row, int count, const QModelIndex& parent) {
    // With 5 names, row 3 and count 2 pass; count 3 is refused whole.
    if (parent.isValid() || row < 0 || count <= 0 || row + count > static_cast<int>(names_.size())) return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    names_.erase(names_.begin() + row, names_.begin() + row + count);
    endRemoveRows();
    return true;
}
