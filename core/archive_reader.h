// An archive read with libarchive, the only part of core that includes it:
// a first reading lists the entries' headers, a second one streams the data
// of the entries wanted, checking that each is the one the first listed.
// The four formats players use, and nothing else: zip, 7z, RAR 4, RAR 5.
//
// Every failure is an ImportFailure: the archive's (unreadable, damaged, too
// large, too many entries), an entry's (damaged data, data beyond the entry
// limit), or stopped by the caller.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/import.h"
#include "core/import_failure.h"
#include "core/import_plan.h"

namespace core {

class ArchiveReader {
public:
    // Each reading decodes at most `limits` (DecodeBudget); `control`'s
    // progress hook hears of the second reading.
    ArchiveReader(const std::string& path, const ImportLimits& limits, const ImportControl& control, StopRequest& stop);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // Opens the file and keeps its size and time of last write.
    void open();

    // The first reading: every entry's header; false when the file is no
    // archive of ours at all (a file that begins as one is a damaged one).
    bool list(std::vector<ArchiveEntry>& entries);

    // The second reading, from the archive's start: nextEntry() moves to the
    // entry the first reading listed as `listed`, then either passOver() or
    // readData() goes through its data.
    void rewind();
    void nextEntry(const ArchiveEntry& listed);
    void passOver(const ArchiveEntry& entry);
    // The current entry's data in order, in blocks, a gap (sparse data) as
    // zeros; never beyond its declared size or the entry limit.
    using BlockSink = std::function<void(const void* data, std::size_t size)>;
    void readData(const ArchiveEntry& entry, const BlockSink& write);

    // After the second reading stopped where it needed no more: the file is
    // as it was when opened (else it changed meanwhile: damaged).
    void checkUnchanged();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace core
