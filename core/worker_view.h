// The import window's side of a batch the worker runs: the worker's output
// read into what the window shows (its lines, the archive being read, the
// progress) and what the window reports once closed (the skins made, how the
// batch ended). No Qt and no process: the window draws it, and a test can
// feed it a worker's output directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/import.h"
#include "core/worker_protocol.h"

namespace core::worker {

class BatchView {
public:
    static constexpr int kProgressSteps = 1000;

    // What one piece of output changed, besides lines added.
    struct Changes {
        bool archive = false;   // another archive is being read
        bool progress = false;  // a progress record arrived
    };

    BatchView() = default;
    // The batch of `archives` (their paths, as passed to the worker);
    // `firstLines` come before the worker's own.
    BatchView(std::vector<std::string> archives, const std::vector<std::string>& firstLines);

    // Bytes of the worker's output, in pieces of any size.
    Changes take(std::string_view output);
    // A line of the window's own (after the worker's).
    void addLine(const std::string& line) { lines_.push_back(line); }

    const std::vector<std::string>& lines() const { return lines_; }
    std::size_t archiveCount() const { return archives_.size(); }
    // The archive being read: its file name and its number, counted from 1.
    const std::string& archiveName() const { return current_; }
    std::uint64_t archiveNumber() const { return currentIndex_ + 1; }
    // The archive a worker that ended without its end record was at: the one
    // being read, or the first before any began.
    std::string archiveAtTheEnd() const;
    // Bytes of all the archives done, in kProgressSteps.
    int progress() const { return progress_; }
    // In the order they were placed.
    const std::vector<ImportedSkin>& made() const { return made_; }
    // None until the end record has arrived.
    std::optional<BatchEnd> end() const { return end_; }

private:
    std::vector<std::string> archives_;
    RecordReader reader_;
    std::vector<std::string> lines_;
    std::string current_;
    std::uint64_t currentIndex_ = 0;
    int progress_ = 0;
    std::vector<ImportedSkin> made_;
    std::optional<BatchEnd> end_;
};

}  // namespace core::worker
