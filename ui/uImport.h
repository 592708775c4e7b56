// The import window: archives dropped on the main window are imported by a
// worker process (GlarvSkinImport --worker), so that an archive that hangs,
// bloats or crashes a decoder can't freeze or take down the window. Modal
// while it works: the car list, the skin list and an install can't change
// under it. What it shows and asks is in docs/guide.md ("In the window",
// "Which car").
#pragma once

#include <QWidget>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/import/import.h"
#include "core/import/worker_view.h"

class QLabel;
class QListWidget;
class QProcess;
class QProgressBar;
class QPushButton;
class QTimer;

class TfImport : public QWidget {
public:
    explicit TfImport(QWidget* parent = nullptr);
    ~TfImport() override;

    QLabel* Label1;              // the archive being read, then "Done"
    QProgressBar* ProgressBar1;  // bytes of the running worker's archives, in thousandths
    QWidget* Question;           // shown while an archive waits for its car:
    QLabel* QuestionLabel;       //   which archive, and what its files point to
    QListWidget* CarList;        //   the library's cars, the likely one chosen
    QPushButton* ImportButton;   //   imports it into the chosen car
    QPushButton* SkipButton;     //   leaves it
    QListWidget* ListBox1;       // the lines
    QPushButton* Button1;        // "Cancel" while it works, then "Close"

    struct Outcome {
        std::vector<core::ImportedSkin> made;  // in the order they were placed
    };

    // Imports `archives` into the library in the working directory, with
    // `car` for those that name none; `firstLines` come first (names that
    // couldn't be passed on). `closed` runs once the user has closed the
    // window after the end.
    void start(const std::vector<std::string>& archives, const std::string& car,
               const std::vector<std::string>& firstLines, std::function<void(const Outcome&)> closed);

    // Until the window offers Close: a worker runs, or an archive waits for its car.
    bool working() const { return state_ != State::Done; }
    // An archive waits for its car, whether a worker runs or not.
    bool asking() const { return state_ == State::ImportingAndAsking || state_ == State::Asking; }
    // The latest worker, running or ended; the next run replaces it.
    QProcess* worker() const { return worker_; }

    // The worker program; by default GlarvSkinImport beside the running program.
    static void useWorkerProgram(const std::string& path);

    void Button1Click(QObject* Sender);       // Cancel, then Close
    void ImportButtonClick(QObject* Sender);  // the asked archive into the chosen car
    void SkipButtonClick(QObject* Sender);    // the asked archive left

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What runs and what is asked. The archive asked for is the first of
    // view_.questions(), shown in Question; the others wait behind it.
    enum class State {
        Importing,           // a worker runs; nothing is asked
        ImportingAndAsking,  // a worker runs, and an archive waits for its car
        Asking,              // no worker runs; an archive waits for its car
        Stopping,            // the worker was asked to stop (its input closed); nothing is asked
        Killed,              // it didn't stop in time and was ended; nothing is asked
        Done,                // nothing runs or waits: Close
    };

    // A worker run over archives of the drop (indices into its archives).
    struct Run {
        std::vector<std::size_t> archives;
        std::string car;
        bool carConfirmed = false;  // the player's answer: never asked again
    };

    bool workerRuns() const;
    void startRun(Run run);
    void showNewLines();
    void readRecords();
    void showQuestion();
    void answered();
    void cancel();
    void cancelWhatWaits();
    void workerEnded();
    void goOn();
    void finish();
    void copyLines() const;
    void centreOverParent();

    QProcess* worker_ = nullptr;
    QTimer* killTimer_;
    State state_ = State::Done;
    core::worker::BatchView view_;  // what the workers told
    std::size_t linesShown_ = 0;
    std::string car_;               // the car chosen for the drop
    std::deque<Run> answeredRuns_;  // answered archives, each a run of its own once no worker runs
    std::function<void(const Outcome&)> closed_;
};
