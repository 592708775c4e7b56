// Records the message box and the application error report instead of
// showing modal boxes; can be told to fail, as a dialog might.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

#include "ui/feedback.h"

namespace testsupport {

class RecordingDialogs : public feedback::Dialogs {
public:
    QStringList messages;
    QStringList reports;
    bool failMessageBox = false;
    // Runs while the message is up, as the modal box would block there.
    std::function<void()> whileMessageUp;

    void messageBox(const QString& text) override {
        messages << text;
        if (whileMessageUp) whileMessageUp();
        if (failMessageBox) throw std::runtime_error("Out of system resources");
    }
    void errorReport(const QString& text) override { reports << text; }
    void clear() {
        messages.clear();
        reports.clear();
        failMessageBox = false;
        whileMessageUp = nullptr;
    }
};

// The recorder every Qt test starts with (installed by the test main).
RecordingDialogs& dialogs();

}  // namespace testsupport
