// The entries of the car list and the skin list: names as the file system
// gave them, turned into text only when a row is shown or searched. Filling
// the list is then one append, however many folders there are, and a name that
// isn't valid text still leads back to its folder.
#pragma once

#include <QAbstractListModel>

#include <functional>
#include <string>
#include <vector>

class NameListModel : public QAbstractListModel {
public:
    explicit NameListModel(QObject* parent = nullptr);

    void append(std::vector<std::string> names);
    void clear();
    const std::string& nameAt(int row) const { return names_.at(static_cast<std::size_t>(row)); }
    // An entry's tooltip, asked when it is about to show (empty: none).
    void setToolTips(std::function<QString(const std::string& name)> toolTipOf) { toolTipOf_ = std::move(toolTipOf); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

private:
    std::vector<std::string> names_;
    std::function<QString(const std::string&)> toolTipOf_;
};
