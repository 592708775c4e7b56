#include "frame.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>

#include <cctype>
#include <new>

namespace frame {

namespace {

class MessageBoxDialogs : public Dialogs {
public:
    void messageBox(const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        // The simple message centres its one button below the text.
        if (auto* buttons = box.findChild<QDialogButtonBox*>()) buttons->setCenterButtons(true);
        box.exec();
    }
    void errorReport(const QString& text) override {
        QMessageBox box(QMessageBox::Critical, applicationTitle(), text, QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        box.exec();
    }
};

MessageBoxDialogs defaultDialogs;
Dialogs* currentDialogs = &defaultDialogs;

QString programTitle;

}  // namespace

std::string titleFromProgramPath(std::string_view path) {
    std::size_t start = path.find_last_of("\\/");
    start = start == std::string_view::npos ? 0 : start + 1;
    std::string name(path.substr(start));
    if (const auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    for (std::size_t i = 1; i < name.size(); ++i) {
        name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    }
    return name;
}

std::string withFullStop(std::string text) {
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
        text.push_back('.');
    }
    return text;
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The raw program path, not Qt's cleaned-up name, so the title rule sees
    // the file name as the system gives it.
    title_ = QString::fromLocal8Bit(titleFromProgramPath(argc > 0 && argv[0] ? argv[0] : ""));
    programTitle = title_;
    setApplicationName(title_);
    setWindowIcon(QIcon(QStringLiteral(":/glarv.png")));
    // Only the main window ends the program, however many others stay open.
    setQuitOnLastWindowClosed(false);
}

Application::~Application() = default;

Dialogs& Application::dialogs() { return *currentDialogs; }

void Application::setDialogs(Dialogs* dialogs) { currentDialogs = dialogs ? dialogs : &defaultDialogs; }

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportCurrentException();
        return false;
    }
}

QString applicationTitle() { return programTitle; }

void applyDesignedFont(QWidget* window) {
    QFont font = window->font();
    font.setPixelSize(11);
    window->setFont(font);
}

WaitCursor::WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

WaitCursor::~WaitCursor() { restore(); }

void WaitCursor::restore() {
    if (active_) QGuiApplication::restoreOverrideCursor();
    active_ = false;
}

void showMessage(const std::string& text) { Application::dialogs().messageBox(QString::fromLocal8Bit(text)); }

void reportFailure(const std::string& text) {
    Application::dialogs().errorReport(QString::fromLocal8Bit(withFullStop(text)));
}

void reportFailureLater(const std::string& text) {
    QMetaObject::invokeMethod(
        qApp, [text] { guarded([&] { reportFailure(text); }); }, Qt::QueuedConnection);
}

void reportCurrentException() {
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

}  // namespace frame
