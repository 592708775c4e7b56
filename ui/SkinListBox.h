// A list whose selection events come only from the user: a click (also on the
// entry already selected), a mouse drag, the keyboard and type-ahead; never from
// the program's own clear or fill.
#pragma once

#include <QListView>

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

signals:
    void userSelected();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    NameListModel* names_;
    bool inUserInput_ = false;
    bool changedByUser_ = false;
};
