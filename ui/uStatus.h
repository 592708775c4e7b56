// The status window: one line per file of the latest install.
#pragma once

#include <QWidget>

#include <string>

class QFrame;
class QListWidget;
class QPushButton;

class TfStatus : public QWidget {
public:
    explicit TfStatus(QWidget* parent = nullptr);
    ~TfStatus() override;

    // Made when the window is first shown or filled, not at start-up.
    QFrame* Panel1 = nullptr;         // the bottom panel holding the Close button
    QListWidget* ListBox1 = nullptr;  // one line per copied file, filling the rest
    QPushButton* Button1 = nullptr;   // "Close"

    void Button1Click(QObject* Sender);  // hides the window

    // What an install needs of it.
    void clear();
    // Shows the window where and as large as it was when hidden, in front,
    // without waiting.
    void showStatus();
    // `cause`, when given, is the line's tooltip: why an "Error" line failed.
    void addLine(const std::string& line, const std::string& cause = {});

    void setVisible(bool visible) override;

private:
    void makeContents();
};
