// A drop-down list whose choice event comes only from the user, once per
// change of the chosen entry. Choosing the entry already chosen from the
// keyboard changes nothing, so it raises nothing; a mouse click on an entry of
// the opened list is a choice even when it is the entry already chosen.
// In every style it opens as a list below the control, as on Windows.
#pragma once

#include <QComboBox>

class CarListBox : public QComboBox {
    Q_OBJECT
public:
    explicit CarListBox(QWidget* parent = nullptr);

signals:
    void userChose(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Notes the chosen entry and the kind of input at the start of each user
    // input event, before the combo box acts on it.
    void inputStarts(QEvent* event);

    int indexBeforeInput_ = -1;
    bool inputByMouse_ = false;
};
