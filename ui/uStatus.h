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

    QFrame* Panel1;
    QListWidget* ListBox1;
    QPushButton* Button1;

    void Button1Click(QObject* Sender);

    // Shows the window where and as large as it was when hidden, in front,
    // without waiting.
    void showStatus();
    void addLine(const std::string& line);
};

extern TfStatus* fStatus;
