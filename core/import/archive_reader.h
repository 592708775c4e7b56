// An archive read with libarchive, the only part of core that includes it:
// a first reading lists the entries' headers, a second one streams the data
// of the entries wanted, checking that each is the one the first listed.
// The four formats players use, and nothing else: zip, 7z, RAR 4, RAR 5.
//
// What ends the archive is thrown as an ImportFailure: the archive's
// (unreadable, damaged, too large, too many entries), or stopped by the
// caller. An entry's data that can't be read whole (damaged, beyond the entry
// limit) is its EntryOutcome.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/import/import.h"
#include "core/import/import_failure.h"
#include "core/plan/import_plan.h"

namespace core {

class ArchiveReader {
public:
    // Each reading decodes at most `limits` (DecodeBudget); the progress hook
    // of `stop`'s control hears of the second reading.
    ArchiveReader(const std::string& path, const ImportLimits& limits, StopRequest& stop);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // Opens the file and keeps its size and time of last write.
    void open();

    // The first reading: every entry's header; false when the file is no
    // archive of ours at all (a file that begins as one is a damaged one).
    [[nodiscard]] bool list(std::vector<ArchiveEntry>& entries);

    // The second reading, from the archive's start: nextEntry() moves to the
    // entry the first reading listed as `listed`, then either passOver() or
    // readData() goes through its data.
    void rewind();
    void nextEntry(const ArchiveEntry& listed);
    void passOver(const ArchiveEntry& entry);
    // The current entry's data in order, in blocks, a gap (sparse data) as
    // zeros; never beyond its declared size or the entry limit. A block the
    // sink can't take ends the entry with the sink's outcome.
    using BlockSink = std::function<EntryOutcome(const void* data, std::size_t size)>;
    EntryOutcome readData(const ArchiveEntry& entry, const BlockSink& write);

    // After the second reading stopped where it needed no more: the file is
    // as it was when opened (else it changed meanwhile: damaged).
    void checkUnchanged();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace core
