// How an import, or one entry of it, ends early. An entry's outcome is a
// value its caller tells and goes on from (or ends the archive with); what
// ends the archive there and then is thrown: ImportFailure, for the reader,
// the writer and the import that runs them, and the caller's stop request.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "core/import/import.h"

namespace core {

// What became of one file entry of a skin: written whole, or refused with the
// reason of its line "Error <entry> (<reason>)".
struct [[nodiscard]] EntryOutcome {
    enum class Kind {
        Written,
        Refused,      // this entry only: the rest of its skin is still made
        EndsArchive,  // damaged data, a file that couldn't be written: nothing of the archive is made
    };
    Kind kind = Kind::Written;
    std::string reason;

    static EntryOutcome written() { return {}; }
    static EntryOutcome refused(std::string reason) { return {Kind::Refused, std::move(reason)}; }
    static EntryOutcome endsArchive(std::string reason) { return {Kind::EndsArchive, std::move(reason)}; }
    bool isWritten() const { return kind == Kind::Written; }
};

// What ends an archive's import where it happens.
class ImportFailure : public std::runtime_error {
public:
    enum class Whose {
        Archive,  // "Error <archive> (<reason>)", told once what was made is gone
        Stopped,  // the caller asked to stop: "Cancelled <archive>"
    };
    const Whose whose;
    const std::string reason;

    static ImportFailure ofArchive(std::string reason) { return {Whose::Archive, std::move(reason)}; }
    static ImportFailure stopped() { return {Whose::Stopped, "stopped"}; }

private:
    ImportFailure(Whose whose, std::string why) : std::runtime_error(why), whose(whose), reason(std::move(why)) {}
};

// The caller's stop request: asked until it answers true, then kept. It
// carries the caller's control, so that whoever asks it has the other hooks too.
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
    const ImportControl& control() const { return control_; }

private:
    const ImportControl& control_;
    bool stopped_ = false;
};

}  // namespace core
