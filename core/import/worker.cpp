/*
 * Runs a batch import and reports it as a stream of records: each reporting hook wraps its
 * arguments in a record for the one sink, while the stop, car rule and header hooks pass through
 * unchanged. The batch's result becomes the last record and the return value.
 */
#include "core/import/worker.h"

namespace core::worker {

// The first match wins: a stopped batch is Cancelled even if it also needs a car.
BatchEnd endOf(const BatchResult& batch) {
    if (batch.stopped) return BatchEnd::Cancelled;
    if (batch.needsCar) return BatchEnd::NeedsCar;
    return batch.allWhole ? BatchEnd::Whole : BatchEnd::Partial;
}

BatchEnd runBatch(const std::vector<BatchArchive>& archives, const std::string& library, const std::string& car,
                  const WorkerHooks& worker, const ImportLimits& limits) {
    const RecordSink& send = worker.send;
    BatchHooks hooks;
    hooks.line = [&](const std::string& line) { send(LineRecord{.text = line}); };
    hooks.starting = [&](std::size_t index) { send(ArchiveRecord{.index = index, .path = archives[index].path}); };
    hooks.progress = [&](std::uint64_t done, std::uint64_t total) {
        send(ProgressRecord{.done = done, .total = total});
    };
    hooks.made = [&](const ImportedSkin& skin) { send(MadeRecord{.car = skin.car, .skin = skin.skin}); };
    hooks.stopRequested = worker.stopRequested;
    hooks.carRule = worker.carRule;
    hooks.readingHeaders = worker.readingHeaders;
    hooks.needsCar = [&](std::size_t index, const std::string& likelyCar) {
        send(AskRecord{.index = index, .likelyCar = likelyCar});
    };
    // Sent only once importBatch has returned; if that throws, no end record goes out.
    const BatchEnd end = endOf(importBatch(archives, library, car, hooks, limits));
    send(EndRecord{.end = end});
    return end;
}

}  // namespace core::worker
