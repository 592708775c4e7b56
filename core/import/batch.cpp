/*
 * Runs a list of archives through importArchive one by one and folds their results into a single
 * BatchResult. The file sizes are summed up front, so that progress runs over the whole batch:
 * each archive's own count is added to the sizes of those before it. One CarChooser serves the
 * whole batch; importArchive calls back into it when an archive names no car folder, and the
 * likely car it remembers is handed to the needsCar hook straight after. A stop ends the loop,
 * while a failed archive only clears allWhole and the next one begins.
 */
#include "core/import/batch.h"

#include <algorithm>
#include <optional>

#include "core/plan/car_guess.h"

#include "platform/fs.h"
#include "platform/text.h"

namespace core {

namespace {

// Zero when the file can't be opened or measured: it then adds nothing to the total, and its
// import still runs and reports its own failure.
std::uint64_t fileSize(const std::string& path) {
    platform::File file;
    std::uint64_t size = 0;
    if (platform::failed(file.open(path, platform::File::Mode::ReadOnly)) || platform::failed(file.size(size)))
        return 0;
    return size;
}

// Progress at most a thousand times a batch, whatever its size: a record per
// 64 KiB block would be 16,000 for a gigabyte.
class Progress {
public:
    // The step is at least 1, since a total under 1000 divides to 0. A total of 5,000,000 gives a
    // step of 5,000: after 0 is shown, 4,999 is held back and 5,000 goes out.
    Progress(const BatchHooks& hooks, std::uint64_t total)
        : hooks_(hooks), total_(total), step_(std::max<std::uint64_t>(1, total / 1000)) {}

    void at(std::uint64_t done) {
        done = std::min(done, total_);
        // The first call and the one that reaches the total go out whatever the step; a value
        // already shown isn't repeated.
        if (!hooks_.progress || (reported_ && (done == shown_ || (done != total_ && done - shown_ < step_)))) return;
        reported_ = true;
        shown_ = done;
        hooks_.progress(done, total_);
    }

private:
    const BatchHooks& hooks_;
    const std::uint64_t total_;
    const std::uint64_t step_;
    std::uint64_t shown_ = 0;
    bool reported_ = false;
};

}  // namespace

std::string notRepresentableLine(std::string_view name) { return errorLine(shownName(name), "name not representable"); }

std::string importingLine(std::string_view archivePath, std::size_t number, std::size_t count) {
    return "Importing " + shownName(platform::lastNameOf(archivePath)) + " (" + std::to_string(number) + "/" +
           std::to_string(count) + ")";
}

namespace {

// Which car an archive naming none goes to, by the batch's rule; the cars'
// files are listed once a batch, when an archive first needs them.
class CarChooser {
public:
    CarChooser(const std::string& library, const std::string& car, CarRule rule)
        : library_(library), car_(car), rule_(rule) {}

    // ImportControl::carFor; remembers the likely car for the line or question after.
    std::string carFor(const std::vector<std::string>& skinFiles) {
        likely_.clear();
        switch (rule_) {
        case CarRule::Given:
            // The guess serves only the needsCar hook here, so the car folders aren't listed when
            // a car was given.
            if (car_.empty()) likely_ = likelyCar(known(), skinFiles);
            return car_;
        case CarRule::Guessed: return likely_ = likelyCar(known(), skinFiles);
        case CarRule::Asked:
            if (car_.empty()) {
                likely_ = likelyCar(known(), skinFiles);
                return {};
            }
            likely_ = otherLikelyCar(known(), car_, skinFiles);
            // An empty return makes importArchive end with NeedsCar before anything is written;
            // likely_ then holds the car to propose.
            return likely_.empty() ? car_ : std::string();
        }
        return car_;
    }
    const std::string& likely() const { return likely_; }

private:
    const std::vector<KnownCar>& known() {
        if (!known_) known_ = knownCars(library_, gameDirOfLibrary(library_));
        return *known_;
    }

    // References to importBatch's own arguments: the chooser must not outlive that call.
    const std::string& library_;
    const std::string& car_;
    const CarRule rule_;
    std::optional<std::vector<KnownCar>> known_;
    std::string likely_;
};

}  // namespace

BatchResult importBatch(const std::vector<BatchArchive>& archives, const std::string& library, const std::string& car,
                        const BatchHooks& hooks, const ImportLimits& limits) {
    const auto line = [&](const std::string& text) {
        if (hooks.line) hooks.line(text);
    };
    const auto stopRequested = [&] { return hooks.stopRequested && hooks.stopRequested(); };
    std::vector<std::uint64_t> sizes;
    std::uint64_t total = 0;
    for (const auto& archive : archives) {
        sizes.push_back(archive.representable ? fileSize(archive.path) : 0);
        total += sizes.back();
    }
    Progress progress(hooks, total);
    progress.at(0);
    CarChooser cars(library, car, hooks.carRule);

    BatchResult batch;
    std::uint64_t before = 0;  // the archives done
    const std::size_t count = archives.size();
    for (std::size_t i = 0; i < count; ++i) {
        const auto& archive = archives[i];
        // Between two archives nothing else would tell of the stop, so the line is given here; a
        // stop inside an archive gets its line from importArchive.
        if (stopRequested()) {
            line("Cancelled " + shownName(std::string(platform::lastNameOf(archive.path))));
            batch.stopped = true;
            batch.allWhole = false;
            break;
        }
        if (hooks.starting) hooks.starting(i);
        if (!archive.representable) {
            line(notRepresentableLine(platform::lastNameOf(archive.path)));
            batch.allWhole = false;
            continue;
        }
        ImportControl control;
        control.stopRequested = stopRequested;
        // Capped at the size measured at the start, so that one archive can't run into the next
        // one's share. With sizes 100 and 300, 50 bytes into the second shows 150 of 400.
        control.progress = [&](std::uint64_t done, std::uint64_t) { progress.at(before + std::min(done, sizes[i])); };
        control.carFor = [&](const std::vector<std::string>& skinFiles) { return cars.carFor(skinFiles); };
        control.readingHeaders = hooks.readingHeaders;
        const auto result = importArchive(archive.path, library, car, line, limits, control);
        // Gone through before the status is looked at: a cancelled import can still return skins
        // already in place.
        for (const auto& skin : result.made) {
            batch.made.push_back(skin);
            if (hooks.made) hooks.made(skin);
        }
        if (result.status == ImportResult::Status::NeedsCar) {
            if (hooks.needsCar) hooks.needsCar(i, cars.likely());
            batch.needsCar = true;
        }
        batch.allWhole = batch.allWhole && result.whole;
        // A cancelled archive isn't done: the bar stays where it stopped.
        if (result.status == ImportResult::Status::Cancelled) {
            batch.stopped = true;
            break;
        }
        // The full size counts even when the import failed or stopped reading early, so the next
        // archive starts at its right offset.
        before += sizes[i];
        progress.at(before);
    }
    return batch;
}

}  // namespace core
