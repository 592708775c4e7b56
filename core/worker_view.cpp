/*
 * Turns the worker's output into the state the window reads back. Each call of take feeds the
 * bytes to the one reader kept for the whole batch, then applies the records it yields in order,
 * so lines and made skins add up across calls while archive, progress and end hold the latest
 * value.
 */
#include "core/worker_view.h"

#include "platform/text.h"

namespace core::worker {

BatchView::BatchView(std::vector<std::string> archives, const std::vector<std::string>& firstLines)
    : archives_(std::move(archives)), lines_(firstLines) {}

BatchView::Changes BatchView::take(std::string_view output) {
    using Kind = Record::Kind;
    Changes changes;
    reader_.feed(output);
    while (auto record = reader_.next()) {
        switch (record->kind) {
        case Kind::Archive:
            current_ = std::string(platform::lastNameOf(record->text));
            currentIndex_ = record->first;
            changes.archive = true;
            break;
        case Kind::Line: lines_.push_back(std::move(record->text)); break;
        case Kind::Progress:
            // A total of 0 would divide by zero, so it leaves the progress as it was; 3 of 8 gives
            // 3 * 1000 / 8 = 375.
            if (record->total > 0) {
                progress_ = static_cast<int>(record->first * kProgressSteps / record->total);
                changes.progress = true;
            }
            break;
        case Kind::Made: made_.push_back({std::move(record->text), std::move(record->second)}); break;
        case Kind::End: end_ = record->end; break;
        }
    }
    return changes;
}

std::string BatchView::archiveAtTheEnd() const {
    // With no archives at all this answers the empty name, as front() needs an element.
    if (!current_.empty() || archives_.empty()) return current_;
    return std::string(platform::lastNameOf(archives_.front()));
}

}  // namespace core::worker
