#include "ui/feedback.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>

#include <exception>
#include <new>

#include "ui/window_desktop.h"
#include "ui/shown_text.h"

namespace feedback {

namespace {

QPointer<QWidget> ownerWindow;

// A message box of the main window (owned by the application window where
// there is one), yet centred on the screen rather than over the main window.
class OwnedMessageBox : public QMessageBox {
public:
    OwnedMessageBox(Icon icon, const QString& text) : QMessageBox(icon, title(), text, QMessageBox::Ok, ownerWindow) {
        setDefaultButton(QMessageBox::Ok);
        setEscapeButton(QMessageBox::Ok);
        desktop::own(this);
    }

protected:
    void showEvent(QShowEvent* event) override {
        // Sizes the box to its text, then centres it on the screen.
        QMessageBox::showEvent(event);
        if (event->spontaneous()) return;
        QRect frame = frameGeometry();
        frame.moveCenter(screen()->availableGeometry().center());
        move(frame.topLeft());
    }
};

class MessageBoxDialogs : public Dialogs {
public:
    void messageBox(const QString& text) override {
        OwnedMessageBox box(QMessageBox::NoIcon, text);
        // The simple message centres its one button below the text.
        if (auto* buttons = box.findChild<QDialogButtonBox*>()) buttons->setCenterButtons(true);
        box.exec();
    }
    void errorReport(const QString& text) override {
        OwnedMessageBox box(QMessageBox::Critical, text);
        box.exec();
    }
};

MessageBoxDialogs defaultDialogs;
Dialogs* currentDialogs = &defaultDialogs;

QString programTitle;

}  // namespace

Dialogs& dialogs() { return *currentDialogs; }

void setDialogs(Dialogs* dialogs) { currentDialogs = dialogs ? dialogs : &defaultDialogs; }

QString title() { return programTitle; }

void setTitle(const QString& title) { programTitle = title; }

QWidget* mainWindow() { return ownerWindow; }

void setMainWindow(QWidget* window) { ownerWindow = window; }

std::string withFullStop(std::string text) {
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
        text.push_back('.');
    }
    return text;
}

void showMessage(const std::string& text) { dialogs().messageBox(text::fromNative(text)); }

void reportFailure(const std::string& text) { dialogs().errorReport(text::fromNative(withFullStop(text))); }

void reportFailureLater(const std::string& text) {
    QMetaObject::invokeMethod(
        qApp, [text] { guarded([&] { reportFailure(text); }); }, Qt::QueuedConnection);
}

void reportCurrentException() noexcept {
    std::string text;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        text = "Out of memory";
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "Unknown failure";
    }
    // The report is the last resort: if even it fails there is no one left to tell.
    try {
        reportFailure(text);
    } catch (...) {
    }
}

}  // namespace feedback
