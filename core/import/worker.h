// The import worker's body (GlarvSkinImport --worker, started by the main
// window for a drop): a batch of archives run as records of
// core/import/worker_protocol.h. The process around it (its input, its output, its
// exit status) is app/import_main.cpp's.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/import/batch.h"
#include "core/import/worker_protocol.h"

namespace core::worker {

using RecordSink = std::function<void(const Record& record)>;

// How the batch ended, as its end record says.
BatchEnd endOf(const BatchResult& batch);

// What runBatch is given besides the batch: the worker's side of BatchHooks,
// whose other hooks become records.
struct WorkerHooks {
    RecordSink send;                           // every record, in order
    std::function<bool()> stopRequested = {};  // none: never asked
    CarRule carRule = CarRule::Asked;
    std::function<void(bool)> readingHeaders = {};  // ImportControl's, for each archive
};

// Imports `archives` as importBatch does (CarRule::Given for a car the
// player chose in answer to a question, which is never asked again), sending a
// record for each archive begun, line, progress, skin made and car to ask
// for, then the end record; returns that end. The window words the
// "Importing" lines and the questions itself.
BatchEnd runBatch(const std::vector<BatchArchive>& archives, const std::string& library, const std::string& car,
                  const WorkerHooks& hooks, const ImportLimits& limits = {});

}  // namespace core::worker
