// The import window's side of the workers it runs for a drop: their output
// read into what the window shows (its lines, the archive being read, the
// progress, the archives to ask a car for) and what the window reports once
// closed (the skins made, how the last run ended). No Qt and no process: the
// window draws it, and a test can feed it a worker's output directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/import/import.h"
#include "core/import/worker_protocol.h"

namespace core::worker {

class BatchView {
public:
    static constexpr int kProgressSteps = 1000;

    // What one piece of output changed, besides lines added.
    struct Changes {
        bool archive = false;   // another archive is being read
        bool progress = false;  // a progress record arrived
        bool question = false;  // an archive waits for its car
    };

    // An archive of the drop whose car the player is to choose.
    struct Question {
        std::size_t archive = 0;  // its index in the drop
        std::string likelyCar;    // empty when no car clearly leads
    };

    BatchView() = default;
    // The drop of `archives` (their paths, as passed to the worker), whose
    // first run takes them all; `firstLines` come before the worker's own.
    BatchView(std::vector<std::string> archives, const std::vector<std::string>& firstLines);

    // Another worker run, over the drop's archives `indices`: its output comes next.
    void beginRun(std::vector<std::size_t> indices);

    // Bytes of the running worker's output, in pieces of any size.
    Changes take(std::string_view output);
    // A line of the window's own (after the worker's).
    void addLine(const std::string& line) { lines_.push_back(line); }

    const std::vector<std::string>& lines() const { return lines_; }
    // The drop's archives, by path.
    const std::vector<std::string>& archives() const { return archives_; }
    // The running worker's archives, as indices into archives().
    const std::vector<std::size_t>& runArchives() const { return run_; }
    std::size_t archiveCount() const { return archives_.size(); }
    // The archive being read: its file name and its number in the drop, counted from 1.
    const std::string& archiveName() const { return current_; }
    std::uint64_t archiveNumber() const { return currentIndex_ + 1; }
    // The archive a worker that ended without its end record was at: the one
    // being read, or the run's first before any began.
    std::string archiveAtTheEnd() const;
    // Bytes of the run's archives done, in kProgressSteps.
    int progress() const { return progress_; }
    // In the order they were placed, over every run.
    const std::vector<ImportedSkin>& made() const { return made_; }
    // The run's end; none until its end record has arrived.
    std::optional<BatchEnd> end() const { return end_; }
    // The archives asked for and not yet taken, oldest first.
    std::deque<Question>& questions() { return questions_; }
    const std::deque<Question>& questions() const { return questions_; }

private:
    std::vector<std::string> archives_;
    std::vector<std::size_t> run_;  // the run's archives, as indices into archives_
    RecordReader reader_;
    std::vector<std::string> lines_;
    std::string current_;
    std::uint64_t currentIndex_ = 0;
    int progress_ = 0;
    std::vector<ImportedSkin> made_;
    std::optional<BatchEnd> end_;
    std::deque<Question> questions_;
};

}  // namespace core::worker
