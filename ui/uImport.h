// The import window: archives dropped on the main window are imported by a
// worker process (GlarvSkinImport --worker), so that an archive that hangs,
// bloats or crashes a decoder can't freeze or take down the window. Modal
// while it works: the car list, the skin list and an install can't change
// under it. It shows the archive being read, one progress bar over the bytes
// of all the archives, the lines as they arrive, and Cancel; once done it
// keeps the lines and offers Close.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "core/import.h"
#include "core/worker_view.h"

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
    QProgressBar* ProgressBar1;  // bytes of all the archives, in thousandths
    QListWidget* ListBox1;       // the lines
    QPushButton* Button1;        // "Cancel" while it works, then "Close"

    struct Outcome {
        std::vector<core::ImportedSkin> made;  // in the order they were placed
        bool needsCar = false;                 // an archive needed a car and none was given
    };

    // Imports `archives` into the library in the working directory, with
    // `car` for those that name none; `firstLines` come first (names that
    // couldn't be passed on). `closed` runs once the user has closed the
    // window after the end.
    void start(const std::vector<std::string>& archives, const std::string& car,
               const std::vector<std::string>& firstLines, std::function<void(const Outcome&)> closed);

    bool working() const;
    QProcess* worker() const { return worker_; }

    // The worker program; by default GlarvSkinImport beside the running program.
    static void useWorkerProgram(const std::string& path);

    void Button1Click(QObject* Sender);  // Cancel, then Close

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Working: the worker runs; Stopping: asked to stop (its input closed);
    // Killed: it didn't stop in time and was ended; Done: nothing runs.
    enum class Phase { Working, Stopping, Killed, Done };

    void showNewLines();
    void readRecords();
    void cancel();
    void workerEnded();
    void finish();

    QProcess* worker_ = nullptr;
    QTimer* killTimer_;
    Phase phase_ = Phase::Done;
    core::worker::BatchView view_;  // what the worker told, and how the batch ended
    std::size_t linesShown_ = 0;
    std::function<void(const Outcome&)> closed_;
};
