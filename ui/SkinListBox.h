// A list whose selection events come only from the user: a click (also on the
// entry already selected), a mouse drag, the keyboard and type-ahead; never from
// the program's own clear or fill.
#pragma once

#include <QListWidget>

class SkinListBox : public QListWidget {
    Q_OBJECT
public:
    explicit SkinListBox(QWidget* parent = nullptr);

    // The selected entry's row, -1 when nothing is selected.
    int selectedIndex() const;

signals:
    void userSelected();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool inUserInput_ = false;
    bool changedByUser_ = false;
};
