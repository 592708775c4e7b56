// A list whose selection events come only from the user: a click (also on the
// entry already selected), a mouse drag, the keyboard and type-ahead; never from
// the program's own clear or fill. As a single-selection list box, no gesture
// takes its selection away once there is one.
#pragma once

#include <QListView>

#include <functional>
#include <string>
#include <vector>

class NameListModel;

class SkinListBox : public QListView {
    Q_OBJECT
public:
    explicit SkinListBox(QWidget* parent = nullptr);

    void clear();
    void append(std::vector<std::string> names);
    int count() const;
    // The entry's name as the file system gave it, and as shown.
    const std::string& nameAt(int row) const;
    QString textAt(int row) const;
    // The row showing `text`, -1 when none does.
    int rowOf(const QString& text) const;

    // The selected entry's row, -1 when nothing is selected.
    int selectedIndex() const;
    void selectRow(int row);

    // An entry's tooltip, asked by its name when it is about to show.
    void setToolTips(std::function<QString(const std::string& name)> toolTipOf);

signals:
    void userSelected();

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // With nothing selected, the keys that move the selection start from the
    // top; true when `event` was one of them and has been handled.
    bool selectFromTheTop(QKeyEvent* event);

    NameListModel* names_;
    bool inUserInput_ = false;
    bool changedByUser_ = false;
    bool leftPressed_ = false;  // a left button press of ours is under way
};
