/*
 * Turns a worker's output into the state the import window reads. beginRun sets which archives a
 * run covers, then take feeds each piece of output to the reader and applies every whole record to
 * the view. Records count archives within the run, while the view keeps indices into the whole
 * drop, with run_ translating between them.
 */
#include "core/import/worker_view.h"

#include <numeric>

#include "core/import/batch.h"
#include "platform/text.h"

namespace core::worker {

BatchView::BatchView(std::vector<std::string> archives, const std::vector<std::string>& firstLines)
    : archives_(std::move(archives)), lines_(firstLines) {
    std::vector<std::size_t> all(archives_.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    beginRun(std::move(all));
}

void BatchView::beginRun(std::vector<std::size_t> indices) {
    run_ = std::move(indices);
    // A fresh reader drops any half line the previous worker left, which would otherwise join onto
    // this run's first record. Lines, skins made and open questions carry over between runs.
    reader_ = RecordReader();
    current_.clear();
    currentIndex_ = run_.empty() ? 0 : run_.front();
    progress_ = 0;
    end_.reset();
}

BatchView::Changes BatchView::take(std::string_view output) {
    Changes changes;
    reader_.feed(output);
    // An index outside the run is no record of ours.
    const auto inRun = [&](std::uint64_t index) { return index < run_.size(); };
    while (auto record = reader_.next()) {
        std::visit(
            EachKind{
                [&](ArchiveRecord& r) {
                    if (!inRun(r.index)) return;
                    currentIndex_ = run_[r.index];
                    current_ = std::string(platform::lastNameOf(archives_[currentIndex_]));
                    lines_.push_back(importingLine(archives_[currentIndex_], currentIndex_ + 1, archives_.size()));
                    changes.archive = true;
                },
                [&](LineRecord& r) { lines_.push_back(std::move(r.text)); },
                [&](ProgressRecord& r) {
                    if (r.total == 0) return;
                    // Integer division rounds down: 1 of 3 bytes gives 1 * 1000 / 3 = 333.
                    progress_ = static_cast<int>(r.done * kProgressSteps / r.total);
                    changes.progress = true;
                },
                [&](MadeRecord& r) {
                    made_.push_back({std::move(r.car), std::move(r.skin)});
                },
                [&](EndRecord& r) { end_ = r.end; },
                [&](AskRecord& r) {
                    if (!inRun(r.index)) return;
                    // Stored as the drop's index, so the question still names its archive after
                    // beginRun replaces run_.
                    questions_.push_back({run_[r.index], std::move(r.likelyCar)});
                    changes.question = true;
                },
            },
            *record);
    }
    return changes;
}

std::string BatchView::archiveAtTheEnd() const {
    if (!current_.empty() || run_.empty()) return current_;
    return std::string(platform::lastNameOf(archives_[run_.front()]));
}

}  // namespace core::worker
