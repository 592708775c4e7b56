// A stand-in for the import worker (GlarvSkinImport --worker), started by
// the import window in its place: it fails as a real worker can, as
// GLARV_STAND_IN says.
//   ignores-input  begins the first archive, leaves a temporary folder in
//                  the car folder and never ends, whatever its input does
//   no-end         begins the first archive and exits without its end record
//   crashes        begins the first archive, reports half of it, and aborts
//   garbage        begins the first archive, prints what is no record (words,
//                  an over-long line, an index outside the batch), then ends
//   holds-after-asking
//                  imports as the real worker does, but once it has asked for
//                  a car it goes on only when the file GLARV_STAND_IN_RELEASE
//                  names exists: the window is asked while the worker still
//                  has the rest of the drop to import
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/import/worker.h"
#include "core/import/worker_protocol.h"
#include "platform/fs.h"

namespace {

using core::worker::Record;

void send(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

void send(const Record& record) { send(core::worker::encode(record)); }

bool exists(const char* path) {
    std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (file) std::fclose(file);
    return file != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = std::getenv("GLARV_STAND_IN");
    const std::string how = mode ? mode : "";
    std::string library = ".", car;
    std::vector<std::string> archives;
    bool optionsEnded = false, carConfirmed = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (optionsEnded) archives.push_back(argument);
        else if (argument == "--") optionsEnded = true;
        else if ((argument == "--car" || argument == "--confirmed-car") && i + 1 < argc) {
            car = argv[++i];
            carConfirmed = argument == "--confirmed-car";
        } else if (argument == "--library" && i + 1 < argc) library = argv[++i];
    }
    if (archives.empty()) return 2;
    if (how == "holds-after-asking") {
        const char* release = std::getenv("GLARV_STAND_IN_RELEASE");
        std::vector<core::BatchArchive> batch;
        for (const auto& archive : archives) batch.push_back({archive, true});
        const auto end =
            core::worker::runBatch(batch, library, car,
                                   {.send =
                                        [&](const Record& record) {
                                            send(record);
                                            if (!std::holds_alternative<core::worker::AskRecord>(record)) return;
                                            while (!exists(release))
                                                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                        },
                                    .carRule = carConfirmed ? core::CarRule::Given : core::CarRule::Asked});
        return end == core::worker::BatchEnd::Whole ? 0 : 1;
    }
    send(core::worker::ArchiveRecord{.index = 0, .path = archives.front()});
    if (how == "ignores-input") {
        std::string folder;
        if (!car.empty()) (void)platform::makeTemporaryFolder(platform::join(library, car), folder);
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (how == "no-end") return 0;
    if (how == "crashes") {
        send(core::worker::ProgressRecord{.done = 50, .total = 100});
        std::abort();
    }
    if (how == "garbage") {
        send("Imported alfa/forged\n");
        send(std::string(core::worker::RecordReader::kMaxLine + 100, 'x') + "\n");
        send("archive 7 elsewhere.zip\nask 7 bmw\nmade\n");
        send(core::worker::EndRecord{.end = core::worker::BatchEnd::Partial});
        return 1;
    }
    return 2;
}
