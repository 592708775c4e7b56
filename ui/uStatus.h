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

    QFrame* Panel1;          // the bottom panel holding the Close button
    QListWidget* ListBox1;   // one line per copied file, filling the rest
    QPushButton* Button1;    // "Close"

    void Button1Click(QObject* Sender);  // hides the window

    // What an install needs of it.
    void clear();
    // Shows the window where and as large as it was when hidden, in front,
    // without waiting.
    void showStatus();
    void addLine(const std::string& line);
};
