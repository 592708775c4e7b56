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
    reader_ = RecordReader();
    current_.clear();
    currentIndex_ = run_.empty() ? 0 : run_.front();
    progress_ = 0;
    end_.reset();
}

BatchView::Changes BatchView::take(std::string_view output) {
    using Kind = Record::Kind;
    Changes changes;
    reader_.feed(output);
    while (auto record = reader_.next()) {
        // An index outside the run is no record of ours.
        const bool inRun = record->first < run_.size();
        switch (record->kind) {
        case Kind::Archive:
            if (!inRun) break;
            currentIndex_ = run_[record->first];
            current_ = std::string(platform::lastNameOf(archives_[currentIndex_]));
            lines_.push_back(importingLine(archives_[currentIndex_], currentIndex_ + 1, archives_.size()));
            changes.archive = true;
            break;
        case Kind::Line: lines_.push_back(std::move(record->text)); break;
        case Kind::Progress:
            if (record->total > 0) {
                progress_ = static_cast<int>(record->first * kProgressSteps / record->total);
                changes.progress = true;
            }
            break;
        case Kind::Made: made_.push_back({std::move(record->text), std::move(record->second)}); break;
        case Kind::End: end_ = record->end; break;
        case Kind::Ask:
            if (!inRun) break;
            questions_.push_back({run_[record->first], std::move(record->text)});
            changes.question = true;
            break;
        }
    }
    return changes;
}

std::string BatchView::archiveAtTheEnd() const {
    if (!current_.empty() || run_.empty()) return current_;
    return std::string(platform::lastNameOf(archives_[run_.front()]));
}

}  // namespace core::worker
