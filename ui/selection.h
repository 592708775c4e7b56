// The selection rule the tool's single-selection lists share.
#pragma once

#include <QItemSelectionModel>
#include <QModelIndex>

namespace selection {

// What a view's own selection command becomes in a list that only ever moves
// its selection to an entry: a gesture on empty space changes nothing, and
// Ctrl+click or Ctrl+Space, which Qt takes as "deselect", select the entry.
inline QItemSelectionModel::SelectionFlags neverCleared(const QModelIndex& index,
                                                        QItemSelectionModel::SelectionFlags command) {
    if (!index.isValid() || command == QItemSelectionModel::NoUpdate) return QItemSelectionModel::NoUpdate;
    if (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) {
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    }
    return command;
}

}  // namespace selection
