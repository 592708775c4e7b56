#include "ui/uImport.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "platform/fs.h"
#include "platform/process.h"
#include "ui/window_desktop.h"
#include "ui/feedback.h"
#include "ui/look.h"
#include "ui/shown_text.h"

namespace {

constexpr QSize kSize{460, 320};
constexpr int kProgressSteps = core::worker::BatchView::kProgressSteps;
// How long a worker asked to stop may take to reach its next block.
constexpr int kStopGraceMs = 3000;

std::string& workerProgram() {
    static std::string path;
    return path;
}

}  // namespace

void TfImport::useWorkerProgram(const std::string& path) { workerProgram() = path; }

TfImport::TfImport(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Import"));
    setWindowModality(Qt::ApplicationModal);
    look::applyDesignedFont(this);
    resize(kSize);

    auto* column = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setTextFormat(Qt::PlainText);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, kProgressSteps);
    ListBox1 = new QListWidget(this);
    ListBox1->setUniformItemSizes(true);
    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    Button1->setAutoDefault(false);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(Button1);
    column->addWidget(Label1);
    column->addWidget(ProgressBar1);
    column->addWidget(ListBox1, 1);
    column->addLayout(row);

    killTimer_ = new QTimer(this);
    killTimer_->setSingleShot(true);
    killTimer_->setInterval(kStopGraceMs);
    connect(killTimer_, &QTimer::timeout, this, [this] {
        feedback::guarded([this] {
            if (!working()) return;
            phase_ = Phase::Killed;
            worker_->kill();
        });
    });
    feedback::connectGuarded(Button1, &QPushButton::clicked, this, [this](bool) { Button1Click(Button1); });
    desktop::own(this);
}

TfImport::~TfImport() {
    if (working()) {
        // The program is ending: give the worker its clean stop, briefly.
        worker_->closeWriteChannel();
        if (!worker_->waitForFinished(kStopGraceMs)) worker_->kill();
        worker_->waitForFinished(1000);
    }
}

bool TfImport::working() const { return phase_ != Phase::Done; }

void TfImport::start(const std::vector<std::string>& archives, const std::string& car,
                     const std::vector<std::string>& firstLines, std::function<void(const Outcome&)> closed) {
    ListBox1->clear();
    ProgressBar1->setValue(0);
    view_ = core::worker::BatchView(archives, firstLines);
    linesShown_ = 0;
    closed_ = std::move(closed);
    showNewLines();

    phase_ = archives.empty() ? Phase::Done : Phase::Working;
    const bool done = phase_ == Phase::Done;
    Button1->setText(done ? QStringLiteral("Close") : QStringLiteral("Cancel"));
    Button1->setEnabled(true);
    Label1->setText(done ? QStringLiteral("Done") : QStringLiteral("Starting the import"));
    if (done) ProgressBar1->setValue(kProgressSteps);
    show();
    raise();
    activateWindow();
    if (done) return;

    delete worker_;
    worker_ = new QProcess(this);
    QStringList arguments{QStringLiteral("--worker"), QStringLiteral("--library"), QStringLiteral(".")};
    if (!car.empty()) arguments << QStringLiteral("--car") << text::fromNative(car);
    arguments << QStringLiteral("--");
    for (const auto& archive : archives) arguments << text::fromNative(archive);
    // Its standard error is the program's own: nothing of ours is written there.
    worker_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(worker_, &QProcess::readyReadStandardOutput, this,
            [this] { feedback::guarded([this] { readRecords(); }); });
    feedback::connectGuarded(worker_, &QProcess::finished, this, [this](int, QProcess::ExitStatus) { workerEnded(); });
    feedback::connectGuarded(worker_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) workerEnded();
    });
    const std::string program = workerProgram().empty() ? platform::programBeside("GlarvSkinImport") : workerProgram();
    worker_->start(text::fromNative(program), arguments);
}

void TfImport::showNewLines() {
    const auto& lines = view_.lines();
    for (; linesShown_ < lines.size(); ++linesShown_) {
        ListBox1->addItem(text::fromNative(lines[linesShown_]));
        ListBox1->scrollToBottom();
    }
}

void TfImport::readRecords() {
    const auto changes = view_.take(worker_->readAllStandardOutput().toStdString());
    if (changes.archive) {
        Label1->setText(QStringLiteral("Reading %1 (%2/%3)")
                            .arg(text::fromNative(view_.archiveName()))
                            .arg(view_.archiveNumber())
                            .arg(view_.archiveCount()));
    }
    showNewLines();
    if (changes.progress) ProgressBar1->setValue(view_.progress());
}

void TfImport::Button1Click(QObject*) {
    if (working()) cancel();
    else close();
}

void TfImport::cancel() {
    if (phase_ != Phase::Working) return;
    phase_ = Phase::Stopping;
    Button1->setEnabled(false);
    Label1->setText(QStringLiteral("Cancelling"));
    // The worker watches its input: closed, it stops at its next block and
    // removes what it made of the archive in progress.
    worker_->closeWriteChannel();
    killTimer_->start();
}

void TfImport::workerEnded() {
    if (!working()) return;
    if (worker_->state() != QProcess::NotRunning && worker_->error() != QProcess::FailedToStart) return;
    readRecords();
    killTimer_->stop();
    if (worker_->error() == QProcess::FailedToStart) {
        view_.addLine(core::errorLine("GlarvSkinImport", "the import program could not be started"));
    } else if (!view_.end()) {
        // It ended without its last record: killed, crashed, or out of memory
        // beyond what it could report.
        view_.addLine(core::errorLine(
            core::shownName(view_.archiveAtTheEnd()),
            phase_ == Phase::Killed ? "the import did not stop and was ended; files of it may be left in its car folder"
                                    : "the import ended unexpectedly; files of it may be left in its car folder"));
    }
    showNewLines();
    finish();
}

void TfImport::finish() {
    phase_ = Phase::Done;
    Label1->setText(QStringLiteral("Done"));
    const auto end = view_.end();
    if (end && *end != core::worker::BatchEnd::Cancelled) ProgressBar1->setValue(kProgressSteps);
    Button1->setText(QStringLiteral("Close"));
    Button1->setEnabled(true);
    Button1->setFocus();
}

void TfImport::closeEvent(QCloseEvent* event) {
    if (working()) {
        // Closing while it works asks it to stop; the lines stay to be read.
        event->ignore();
        cancel();
        return;
    }
    QWidget::closeEvent(event);
    // Once the window is hidden: a message the callback shows comes after it.
    if (auto closed = std::move(closed_)) {
        closed_ = nullptr;
        Outcome outcome{view_.made(), view_.end() == core::worker::BatchEnd::NeedsCar};
        QMetaObject::invokeMethod(
            this, [closed = std::move(closed), outcome = std::move(outcome)] { closed(outcome); },
            Qt::QueuedConnection);
    }
}

void TfImport::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
