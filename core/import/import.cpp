// The import of one archive: the reader lists its entries, the plan decides
// the skins and their files, the writer makes them from a second reading.
// Every failure ends here as the lines of core/import/import.h say.
#include "core/import/import.h"

#include <new>
#include <vector>

#include "core/import/archive_reader.h"
#include "core/import/import_failure.h"
#include "core/plan/import_plan.h"
#include "core/import/import_writer.h"
#include "core/shared/library.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace core {

namespace {

using Status = ImportResult::Status;
using Fate = PlannedEntry::Fate;

class Import {
public:
    Import(const std::string& archivePath, const std::string& library, const std::string& car, const LineSink& addLine,
           const ImportLimits& limits, const ImportControl& control)
        : archiveName_(std::string(platform::lastNameOf(archivePath))),
          library_(library),
          car_(car),
          carFor_(control.carFor),
          readingHeaders_(control.readingHeaders),
          addLine_(addLine),
          limits_(limits),
          files_(control.files ? *control.files : platformFiles_),
          stop_(control),
          reader_(archivePath, limits, stop_) {}

    ImportResult run() {
        try {
            reader_.open();
            return importSkins();
        } catch (const ImportFailure& failure) {
            switch (failure.whose) {
            case ImportFailure::Whose::Archive:
                // A stop asked while libarchive was busy (a header of millions
                // of entries) is answered as such: nothing of the archive stays.
                if (stop_()) return stoppedResult({});
                return failArchive(failure.reason);
            case ImportFailure::Whose::Stopped: return stoppedResult({});
            }
            return {};
        } catch (const std::bad_alloc&) {
            // Past the memory limit: what was made is gone with the unwinding.
            if (stop_()) return stoppedResult({});
            return failArchive("too large");
        }
    }

private:
    ImportResult stoppedResult(std::vector<ImportedSkin> made) {
        addLine_("Cancelled " + shownName(archiveName_));
        return {Status::Cancelled, std::move(made), false, {}};
    }

    ImportResult failArchive(const std::string& reason) {
        addLine_(errorLine(shownName(archiveName_), reason));
        return {};
    }

    ImportResult importSkins() {
        if (!listEntries()) {
            addLine_("Not an archive " + shownName(archiveName_));
            return {Status::NotAnArchive, {}, false, {}};
        }
        std::vector<std::string> carFolders;
        std::vector<platform::DirEntry> entries;
        // A library that can't be read has no car folder to place skins in.
        (void)platform::walk(library_, "*", platform::Mask::Directories, entries);
        for (auto& entry : entries) {
            if (entry.isFolder) carFolders.push_back(std::move(entry.name));
        }
        plan_ = planImport(entries_, archiveName_, carFor_ ? std::string() : car_, carFolders, limits_);
        if (carFor_ && plan_.outcome == ImportPlan::Outcome::NeedsCar) {
            const std::string car = carFor_(plan_.skinFiles);
            if (!car.empty()) plan_ = planImport(entries_, archiveName_, car, carFolders, limits_);
        }
        switch (plan_.outcome) {
        case ImportPlan::Outcome::NoSkin:
            addLine_("No skin in " + shownName(archiveName_));
            return {Status::NoSkin, {}, false, {}};
        case ImportPlan::Outcome::NeedsCar: return {Status::NeedsCar, {}, false, {}};
        case ImportPlan::Outcome::NoCarFolder: throw ImportFailure::ofArchive("no car folder " + shownName(car_));
        case ImportPlan::Outcome::Ready:
        case ImportPlan::Outcome::TooLarge: break;
        }
        const std::string carFolder = platform::join(library_, plan_.car);
        removeLeftoverTemporaryFolders(carFolder);
        for (const auto& skin : plan_.skins) {
            if (!skin.refusal.empty()) refuse(skin.shown, skin.refusal);
        }
        if (plan_.outcome == ImportPlan::Outcome::TooLarge) throw ImportFailure::ofArchive("too large");

        SkinWriter writer(plan_, carFolder, files_, addLine_);
        // An entry that ended the archive was told at its entry: what was
        // made goes with the writer.
        if (!writeAll(writer)) return {};
        const auto result = writer.place(whole_, archiveName_, [this] { return stop_(); });
        if (result.status == Status::Cancelled) return stoppedResult(result.made);
        return result;
    }

    bool listEntries() {
        struct Told {
            const std::function<void(bool)>& hook;
            explicit Told(const std::function<void(bool)>& hook) : hook(hook) {
                if (hook) hook(true);
            }
            ~Told() {
                if (hook) hook(false);
            }
        } told(readingHeaders_);
        return reader_.list(entries_);
    }

    // The second reading, up to the last entry that gives a line or a file:
    // the first reading read every header already, and a solid 7z would
    // decode what follows. That the file didn't change in between, its stamp
    // says. False when an entry's failure ended the archive.
    bool writeAll(SkinWriter& writer) {
        std::size_t last = 0;
        for (std::size_t i = 0; i < plan_.entries.size(); ++i) {
            if (plan_.entries[i].fate != Fate::PassedOver) last = i;
        }
        reader_.rewind();
        for (std::size_t i = 0; i <= last; ++i) {
            const ArchiveEntry& entry = entries_[i];
            const PlannedEntry& planned = plan_.entries[i];
            reader_.nextEntry(entry);
            if (planned.fate != Fate::Written) {
                if (planned.fate == Fate::Refused) refuse(entry.shown, planned.refusal);
                reader_.passOver(entry);
                continue;
            }
            const EntryOutcome outcome =
                writer.writeFile(planned, [&](const auto& sink) { return reader_.readData(entry, sink); });
            if (outcome.isWritten()) continue;
            refuse(entry.shown, outcome.reason);
            if (outcome.kind == EntryOutcome::Kind::EndsArchive) return false;
            writer.removeUnfinished();
        }
        reader_.checkUnchanged();
        return true;
    }

    void refuse(const std::string& shown, const std::string& reason) {
        addLine_(errorLine(shown, reason));
        whole_ = false;
    }

    const std::string archiveName_;
    const std::string library_;
    const std::string car_;
    const std::function<std::string(const std::vector<std::string>&)>& carFor_;
    const std::function<void(bool)>& readingHeaders_;
    const LineSink& addLine_;
    const ImportLimits& limits_;
    ImportFiles platformFiles_;
    ImportFiles& files_;
    StopRequest stop_;
    ArchiveReader reader_;
    std::vector<ArchiveEntry> entries_;
    ImportPlan plan_;
    bool whole_ = true;
};

}  // namespace

ImportResult importArchive(const std::string& archivePath, const std::string& library, const std::string& car,
                           const LineSink& addLine, const ImportLimits& limits, const ImportControl& control) {
    // libarchive converts names with the C library's multibyte functions.
    const platform::NarrowTextScope narrowText;
    return Import(archivePath, library, car, addLine, limits, control).run();
}

}  // namespace core
