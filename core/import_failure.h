// How an import, or one entry of it, ends early: one failure for the reader,
// the writer and the import that runs them, and the caller's stop request.
#pragma once

#include <string>
#include <utility>

#include "core/import.h"

namespace core {

struct ImportFailure {
    enum class Whose {
        Entry,    // "Error <entry> (<reason>)", told where it happens
        Archive,  // "Error <archive> (<reason>)", told once what was made is gone
        Stopped,  // the caller asked to stop: "Cancelled <archive>"
    };
    Whose whose = Whose::Archive;
    std::string reason;
    // An entry's failure that fails the archive too (damaged data, a file that
    // couldn't be written): then nothing of the archive is made. False only
    // for an entry refused on its own, the rest of its skin still made.
    bool endsArchive = true;

    static ImportFailure ofEntry(std::string reason, bool endsArchive) {
        return {Whose::Entry, std::move(reason), endsArchive};
    }
    static ImportFailure ofArchive(std::string reason) { return {Whose::Archive, std::move(reason), true}; }
    static ImportFailure stopped() { return {Whose::Stopped, {}, true}; }
};

// The caller's stop request: asked until it answers true, then kept.
class StopRequest {
public:
    explicit StopRequest(const ImportControl& control) : control_(control) {}

    // Asks the caller (once it said stop, no more).
    bool operator()() {
        if (!stopped_ && control_.stopRequested && control_.stopRequested()) stopped_ = true;
        return stopped_;
    }
    // Whether it said stop, without asking again.
    bool requested() const { return stopped_; }

private:
    const ImportControl& control_;
    bool stopped_ = false;
};

}  // namespace core
