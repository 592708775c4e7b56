#include "core/import/worker.h"

namespace core::worker {

BatchEnd endOf(const BatchResult& batch) {
    if (batch.stopped) return BatchEnd::Cancelled;
    if (batch.needsCar) return BatchEnd::NeedsCar;
    return batch.allWhole ? BatchEnd::Whole : BatchEnd::Partial;
}

BatchEnd runBatch(const std::vector<BatchArchive>& archives, const std::string& library, const std::string& car,
                  const std::function<bool()>& stopRequested, const RecordSink& send, const ImportLimits& limits,
                  CarRule carRule, const std::function<void(bool)>& readingHeaders) {
    BatchHooks hooks;
    hooks.line = [&](const std::string& line) { send({Record::Kind::Line, line, {}, 0, 0}); };
    hooks.starting = [&](std::size_t index) { send({Record::Kind::Archive, archives[index].path, {}, index, 0}); };
    hooks.progress = [&](std::uint64_t done, std::uint64_t total) {
        send({Record::Kind::Progress, {}, {}, done, total});
    };
    hooks.made = [&](const ImportedSkin& skin) { send({Record::Kind::Made, skin.car, skin.skin, 0, 0}); };
    hooks.stopRequested = stopRequested;
    hooks.carRule = carRule;
    hooks.readingHeaders = readingHeaders;
    hooks.needsCar = [&](std::size_t index, const std::string& likelyCar) {
        send({Record::Kind::Ask, likelyCar, {}, index, 0});
    };
    const BatchEnd end = endOf(importBatch(archives, library, car, hooks, limits));
    send({Record::Kind::End, {}, {}, 0, 0, end});
    return end;
}

}  // namespace core::worker
