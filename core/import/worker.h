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

// Imports `archives` as importBatch does (CarRule::Given for a car the
// player chose in answer to a question, which is never asked again), sending a
// record for each archive begun, line, progress, skin made and car to ask
// for, then the end record; returns that end. The window words the
// "Importing" lines and the questions itself. `readingHeaders` is
// ImportControl's, for each archive.
BatchEnd runBatch(const std::vector<BatchArchive>& archives, const std::string& library, const std::string& car,
                  const std::function<bool()>& stopRequested, const RecordSink& send, const ImportLimits& limits = {},
                  CarRule carRule = CarRule::Asked, const std::function<void(bool)>& readingHeaders = {});

}  // namespace core::worker
