#include "ui/uImport.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <numeric>

#include "core/shared/library.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/text.h"
#include "ui/window_desktop.h"
#include "ui/feedback.h"
#include "ui/look.h"
#include "ui/shown_text.h"

namespace {

constexpr QSize kSize{520, 420};
constexpr int kProgressSteps = core::worker::BatchView::kProgressSteps;
// How long a worker asked to stop may take to reach its next block.
constexpr int kStopGraceMs = 3000;

std::string& workerProgram() {
    static std::string path;
    return path;
}

// Lines as wide as the list, never wider: a long one is elided in the middle
// (the view's elide mode) instead of widening the list behind a scroll bar.
class FittedLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {1, QStyledItemDelegate::sizeHint(option, index).height()};
    }
};

QString archiveName(const std::string& path) { return text::fromNative(core::shownName(platform::lastNameOf(path))); }

QString carName(const std::string& car) { return text::fromNative(core::shownName(car)); }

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
    // A long archive name is elided, never widening the window.
    Label1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, kProgressSteps);

    Question = new QWidget(this);
    auto* questionColumn = new QVBoxLayout(Question);
    questionColumn->setContentsMargins(0, 0, 0, 0);
    QuestionLabel = new QLabel(Question);
    QuestionLabel->setTextFormat(Qt::PlainText);
    QuestionLabel->setWordWrap(true);
    QuestionLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    CarList = new QListWidget(Question);
    CarList->setSelectionMode(QAbstractItemView::SingleSelection);
    ImportButton = new QPushButton(QStringLiteral("Import"), Question);
    ImportButton->setDefault(true);
    SkipButton = new QPushButton(QStringLiteral("Skip"), Question);
    // Enter on a focused Skip skips, as in a dialog; elsewhere Enter imports.
    SkipButton->setAutoDefault(true);
    auto* answers = new QHBoxLayout();
    answers->addStretch(1);
    answers->addWidget(ImportButton);
    answers->addWidget(SkipButton);
    questionColumn->addWidget(QuestionLabel);
    questionColumn->addWidget(CarList, 1);
    questionColumn->addLayout(answers);
    Question->hide();

    ListBox1 = new QListWidget(this);
    ListBox1->setUniformItemSizes(true);
    ListBox1->setTextElideMode(Qt::ElideMiddle);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->setItemDelegate(new FittedLineDelegate(ListBox1));
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox1->installEventFilter(this);
    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    Button1->setAutoDefault(false);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(Button1);
    column->addWidget(Label1);
    column->addWidget(ProgressBar1);
    column->addWidget(Question, 1);
    column->addWidget(ListBox1, 1);
    column->addLayout(row);

    killTimer_ = new QTimer(this);
    killTimer_->setSingleShot(true);
    killTimer_->setInterval(kStopGraceMs);
    connect(killTimer_, &QTimer::timeout, this, [this] {
        feedback::guarded([this] {
            if (state_ != State::Stopping) return;
            state_ = State::Killed;
            worker_->kill();
        });
    });
    feedback::connectGuarded(Button1, &QPushButton::clicked, this, [this](bool) { Button1Click(Button1); });
    feedback::connectGuarded(ImportButton, &QPushButton::clicked, this,
                             [this](bool) { ImportButtonClick(ImportButton); });
    feedback::connectGuarded(SkipButton, &QPushButton::clicked, this, [this](bool) { SkipButtonClick(SkipButton); });
    feedback::connectGuarded(CarList, &QListWidget::itemDoubleClicked, this,
                             [this](QListWidgetItem*) { ImportButtonClick(CarList); });
    feedback::connectGuarded(CarList, &QListWidget::currentRowChanged, this,
                             [this](int row) { ImportButton->setEnabled(row >= 0); });
    desktop::own(this);
}

TfImport::~TfImport() {
    if (worker_ && worker_->state() != QProcess::NotRunning) {
        // The program is ending: give the worker its clean stop, briefly.
        worker_->closeWriteChannel();
        if (!worker_->waitForFinished(kStopGraceMs)) worker_->kill();
        worker_->waitForFinished(1000);
    }
}

void TfImport::start(const std::vector<std::string>& archives, const std::string& car,
                     const std::vector<std::string>& firstLines, std::function<void(const Outcome&)> closed) {
    ListBox1->clear();
    ProgressBar1->setValue(0);
    view_ = core::worker::BatchView(archives, firstLines);
    linesShown_ = 0;
    car_ = car;
    answeredRuns_.clear();
    Question->hide();
    closed_ = std::move(closed);
    showNewLines();

    if (!isVisible()) centreOverParent();
    show();
    raise();
    activateWindow();
    if (archives.empty()) {
        finish();
        return;
    }
    std::vector<std::size_t> all(archives.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    startRun({std::move(all), car, false});
}

void TfImport::centreOverParent() {
    QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    if (over == nullptr || !over->isVisible()) return;
    // Client area over client area: the frame isn't known before the window
    // manager has framed the window, and both windows have the same frame.
    QRect mine(QPoint(), size());
    mine.moveCenter(over->geometry().center());
    // Whole on the main window's screen, where it can be.
    if (const QScreen* screen = over->screen()) {
        const QRect room = screen->availableGeometry();
        mine.moveLeft(std::clamp(mine.left(), room.left(), std::max(room.left(), room.right() - mine.width() + 1)));
        mine.moveTop(std::clamp(mine.top(), room.top(), std::max(room.top(), room.bottom() - mine.height() + 1)));
    }
    setGeometry(mine);
}

void TfImport::startRun(Run run) {
    // What is asked stays asked while the run imports.
    state_ = view_.questions().empty() ? State::Importing : State::ImportingAndAsking;
    Button1->setText(QStringLiteral("Cancel"));
    Button1->setEnabled(true);
    Label1->setText(QStringLiteral("Starting the import"));
    ProgressBar1->setValue(0);
    view_.beginRun(run.archives);

    if (worker_) {
        // The last run's worker has ended, and this may run inside its own
        // finished(): it goes once that returns, and tells us nothing more.
        worker_->disconnect(this);
        worker_->deleteLater();
    }
    worker_ = new QProcess(this);
    QStringList arguments{QStringLiteral("--worker"), QStringLiteral("--library"), QStringLiteral(".")};
    if (!run.car.empty()) {
        arguments << (run.carConfirmed ? QStringLiteral("--confirmed-car") : QStringLiteral("--car"))
                  << text::fromNative(run.car);
    }
    arguments << QStringLiteral("--");
    for (const std::size_t index : run.archives) arguments << text::fromNative(view_.archives()[index]);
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
        const QString line = text::fromNative(lines[linesShown_]);
        auto* item = new QListWidgetItem(line, ListBox1);
        item->setToolTip(line);
        ListBox1->scrollToBottom();
    }
}

void TfImport::readRecords() {
    const auto changes = view_.take(worker_->readAllStandardOutput().toStdString());
    if (changes.archive) {
        const QString reading = QStringLiteral("Reading %1 (%2/%3)")
                                    .arg(archiveName(view_.archiveName()))
                                    .arg(view_.archiveNumber())
                                    .arg(view_.archiveCount());
        Label1->setToolTip(reading);
        Label1->setText(Label1->fontMetrics().elidedText(reading, Qt::ElideMiddle, Label1->width()));
    }
    showNewLines();
    if (changes.progress) ProgressBar1->setValue(view_.progress());
    // One asked at a time: the others wait their turn. Once stopping, what
    // the worker still asks is cancelled when it ends.
    if (changes.question && state_ == State::Importing) {
        state_ = State::ImportingAndAsking;
        showQuestion();
    }
}

// Shows the question for the first of view_.questions().
void TfImport::showQuestion() {
    const auto& asked = view_.questions().front();
    const QString archive = archiveName(view_.archives()[asked.archive]);
    const QString likely = carName(asked.likelyCar);
    if (!car_.empty()) {
        QuestionLabel->setText(QStringLiteral("%1 looks made for %2, not for %3, the car chosen. Which car is it for?")
                                   .arg(archive, likely, carName(car_)));
    } else if (!asked.likelyCar.empty()) {
        QuestionLabel->setText(QStringLiteral("Which car is %1 for? Its files are those of %2.").arg(archive, likely));
    } else {
        QuestionLabel->setText(
            QStringLiteral("Which car is %1 for? Its files point to no car clearly: choose one.").arg(archive));
    }
    CarList->clear();
    std::vector<std::string> cars = core::carFolders();
    std::sort(cars.begin(), cars.end(), [](const std::string& a, const std::string& b) {
        return platform::foldedName(a) < platform::foldedName(b);
    });
    for (const std::string& car : cars) {
        auto* item = new QListWidgetItem(text::fromNative(car), CarList);
        item->setData(Qt::UserRole, QByteArray::fromStdString(car));
        if (car == asked.likelyCar) CarList->setCurrentItem(item);
    }
    if (CarList->currentItem() == nullptr) CarList->setCurrentRow(-1);
    ImportButton->setEnabled(CarList->currentItem() != nullptr);
    if (CarList->currentItem()) CarList->scrollToItem(CarList->currentItem());
    Question->show();
    CarList->setFocus();
}

void TfImport::ImportButtonClick(QObject*) {
    if (!asking() || CarList->currentItem() == nullptr) return;
    const std::string car = CarList->currentItem()->data(Qt::UserRole).toByteArray().toStdString();
    answeredRuns_.push_back({{view_.questions().front().archive}, car, true});
    answered();
}

void TfImport::SkipButtonClick(QObject*) {
    if (!asking()) return;
    const std::size_t archive = view_.questions().front().archive;
    view_.addLine("Skipped " + core::shownName(platform::lastNameOf(view_.archives()[archive])));
    showNewLines();
    answered();
}

// The asked archive has its answer: the next waiting one is asked; with no
// worker running, the drop goes on at once.
void TfImport::answered() {
    view_.questions().pop_front();
    const bool more = !view_.questions().empty();
    if (more) showQuestion();
    else Question->hide();
    if (state_ == State::Asking) goOn();
    else if (!more) state_ = State::Importing;
}

bool TfImport::workerRuns() const {
    return state_ == State::Importing || state_ == State::ImportingAndAsking || state_ == State::Stopping ||
           state_ == State::Killed;
}

void TfImport::Button1Click(QObject*) {
    if (working()) cancel();
    else close();
}

void TfImport::cancel() {
    cancelWhatWaits();
    if (state_ == State::Asking) {
        finish();
        return;
    }
    // Stopping already, or done.
    if (state_ != State::Importing && state_ != State::ImportingAndAsking) return;
    state_ = State::Stopping;
    Button1->setEnabled(false);
    Label1->setText(QStringLiteral("Cancelling"));
    // The worker watches its input: closed, it stops at its next block and
    // removes what it made of the archive in progress.
    worker_->closeWriteChannel();
    killTimer_->start();
}

// What waits for the player or for a worker is left, each with its line.
void TfImport::cancelWhatWaits() {
    const auto cancelled = [this](std::size_t archive) {
        view_.addLine("Cancelled " + core::shownName(platform::lastNameOf(view_.archives()[archive])));
    };
    for (const auto& question : view_.questions()) cancelled(question.archive);
    view_.questions().clear();
    for (const auto& run : answeredRuns_)
        for (const std::size_t archive : run.archives) cancelled(archive);
    answeredRuns_.clear();
    Question->hide();
    showNewLines();
}

void TfImport::workerEnded() {
    if (!workerRuns()) return;
    if (worker_->state() != QProcess::NotRunning && worker_->error() != QProcess::FailedToStart) return;
    readRecords();
    killTimer_->stop();
    if (worker_->error() == QProcess::FailedToStart) {
        for (const std::size_t archive : view_.runArchives()) {
            view_.addLine(core::errorLine(core::shownName(platform::lastNameOf(view_.archives()[archive])),
                                          "the import program GlarvSkinImport could not be started"));
        }
    } else if (!view_.end()) {
        // It ended without its last record: killed, crashed, or out of memory
        // beyond what it could report.
        view_.addLine(core::errorLine(
            core::shownName(view_.archiveAtTheEnd()),
            state_ == State::Killed ? "the import did not stop and was ended; files of it may be left in its car folder"
                                    : "the import ended unexpectedly; files of it may be left in its car folder"));
    }
    showNewLines();
    if (state_ == State::Stopping || state_ == State::Killed) {
        // What it asked for while stopping is left too.
        cancelWhatWaits();
        finish();
        return;
    }
    if (view_.end() != core::worker::BatchEnd::Cancelled) ProgressBar1->setValue(kProgressSteps);
    goOn();
}

// No worker runs: the next answered archive's run, else the question waits
// for the player, else the drop is done.
void TfImport::goOn() {
    if (!answeredRuns_.empty()) {
        Run run = std::move(answeredRuns_.front());
        answeredRuns_.pop_front();
        startRun(std::move(run));
        return;
    }
    if (!view_.questions().empty()) {
        state_ = State::Asking;
        Label1->setText(QStringLiteral("Waiting for a car"));
        return;
    }
    finish();
}

void TfImport::finish() {
    state_ = State::Done;
    Label1->setText(QStringLiteral("Done"));
    Label1->setToolTip(QString());
    Question->hide();
    Button1->setText(QStringLiteral("Close"));
    Button1->setEnabled(true);
    Button1->setFocus();
}

void TfImport::copyLines() const {
    QStringList lines;
    const auto selected = ListBox1->selectedItems();
    for (int row = 0; row < ListBox1->count(); ++row) {
        QListWidgetItem* item = ListBox1->item(row);
        if (selected.isEmpty() || item->isSelected()) lines << item->text();
    }
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

bool TfImport::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListBox1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        feedback::guarded([this] { copyLines(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfImport::closeEvent(QCloseEvent* event) {
    if (working()) {
        // Closing while it works asks it to stop; the lines stay to be read.
        event->ignore();
        cancel();
        return;
    }
    QWidget::closeEvent(event);
    // Once the window is hidden: what the callback shows comes after it.
    if (auto closed = std::move(closed_)) {
        closed_ = nullptr;
        Outcome outcome{view_.made()};
        QMetaObject::invokeMethod(
            this, [closed = std::move(closed), outcome = std::move(outcome)] { closed(outcome); },
            Qt::QueuedConnection);
    }
}

void TfImport::keyPressEvent(QKeyEvent* event) {
    // From anywhere in the window that doesn't copy for itself: the lines.
    if (event->matches(QKeySequence::Copy)) {
        copyLines();
        return;
    }
    const int key = event->key();
    if (asking() && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        ImportButtonClick(this);
        return;
    }
    if (key == Qt::Key_Escape) {
        if (asking()) SkipButtonClick(this);
        else close();
        return;
    }
    QWidget::keyPressEvent(event);
}
