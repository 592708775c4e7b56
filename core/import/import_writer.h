// Making an import's skin folders in a car folder of the library: each skin's
// files go into a temporary folder of our own, which is renamed into place
// once complete under the skin's name or "<name> (2)", "(3)" …, or removed
// where the car already holds the same skin byte for byte; what isn't placed
// is removed again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "core/import/import.h"
#include "core/import/import_failure.h"
#include "core/plan/import_plan.h"
#include "core/shared/lines.h"
#include "platform/fs.h"

namespace core {

// Every change the import makes to the file system, each call one step: the
// platform's own by default; a test gives one that fails at a chosen call.
class ImportFiles {
public:
    virtual ~ImportFiles() = default;
    [[nodiscard]] virtual std::error_code makeTemporaryFolder(const std::string& parent, std::string& path);
    [[nodiscard]] virtual std::error_code makeFolder(const std::string& path);
    [[nodiscard]] virtual std::error_code createFile(platform::File& file, const std::string& path);
    [[nodiscard]] virtual std::error_code write(platform::File& file, const void* data, std::size_t size);
    [[nodiscard]] virtual std::error_code close(platform::File& file);
    [[nodiscard]] virtual std::error_code renameFolder(const std::string& from, const std::string& to);
    [[nodiscard]] virtual std::error_code removeFile(const std::string& path);
    [[nodiscard]] virtual std::error_code removeEmptyFolder(const std::string& path);
};

// The line's reason for a failed write.
std::string writeReason(const std::error_code& err);

class SkinWriter {
public:
    // carFolder: the path of the plan's car folder, which the skins go into.
    SkinWriter(const ImportPlan& plan, const std::string& carFolder, ImportFiles& files, const LineSink& addLine);
    // Removes what isn't placed: the files written, the textures folders,
    // the temporary folders; never anything else.
    ~SkinWriter();
    SkinWriter(const SkinWriter&) = delete;
    SkinWriter& operator=(const SkinWriter&) = delete;

    // Writes the file `planned` names into its skin's temporary folder (made
    // with the skin's first file), from the data `read` gives its sink. The
    // entry's outcome: refused or ending the archive when the file can't be
    // made or written, or what `read` answers; throws the archive's failure
    // when the skin's folders can't be made, and whatever `read` throws.
    using BlockSink = std::function<EntryOutcome(const void* data, std::size_t size)>;
    using DataReader = std::function<EntryOutcome(const BlockSink& sink)>;
    EntryOutcome writeFile(const PlannedEntry& planned, const DataReader& read);
    // After writeFile failed for its entry alone: removes that file, if made;
    // an archive's failure when it can't go.
    void removeUnfinished();

    // Puts every finished skin in place, in the plan's order, each with its
    // line; a skin that can't be renamed, or whose files aren't all there as
    // written, is an "Error <archive>" line. Each is compared with the car's
    // folders of its name as they are when it is placed, so that two imports
    // of one pack at once make each skin once.
    // Stopped (`stopRequested` between skins), it answers Cancelled with the
    // skins placed so far. whole: nothing failed before.
    ImportResult place(bool whole, const std::string& archiveName, const std::function<bool()>& stopRequested);

private:
    struct Skin {
        std::string temporary;             // made with its first file
        std::vector<std::string> written;  // files in `temporary`
        std::vector<std::uint64_t> sizes;  // of each of `written`, as written
        bool texturesMade = false;
        bool placed = false;
    };
    void discard(Skin& skin);
    std::string destination(const PlannedEntry& planned);
    bool isAsWritten(const Skin& skin) const;

    const ImportPlan& plan_;
    const std::string carFolder_;
    ImportFiles& files_;
    const LineSink& addLine_;
    std::vector<Skin> skins_;
    // Held on each temporary folder until it is placed or removed, so that
    // another import never takes it for a leftover.
    platform::TemporaryFolderLocks locks_;
    bool unfinished_ = false;  // the last file written is incomplete
    std::size_t unfinishedSkin_ = 0;
};

}  // namespace core
