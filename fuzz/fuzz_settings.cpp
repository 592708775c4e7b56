// The settings load from arbitrary file bytes. Whatever the file holds, the
// loaded value never holds more than 100 characters or more than the file
// did, the load succeeds exactly for files of at least one record, and a
// loaded record saves and loads back unchanged.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/shared/settings.h"
#include "tools/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

struct Scratch {
    // Must stay the first member: the paths below are initialised from it, in order of
    // declaration.
    fixtures::ScratchFolder folder{"fuzz-settings"};
    std::string loadPath = (folder.path() / "settings.dat").string();
    std::string savePath = (folder.path() / "saved.dat").string();
};

Scratch& scratch() {
    // Made on the first call and shared by later runs, which overwrite the same two files.
    static Scratch s;
    return s;
}

[[noreturn]] void fail(const char* what, std::size_t size) {
    std::fprintf(stderr, "settings invariant broken for a file of %zu bytes: %s\n", size, what);
    std::abort();
}

std::string readAll(const std::string& path) {
    // Binary mode keeps line ends as they are, since the callers compare exact bytes. A file that
    // can't be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Scratch& s = scratch();
    {
        // The inner scope closes the stream, so the bytes are flushed before loadSettings opens
        // the file.
        std::ofstream out(s.loadPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) fail("could not write the input file", size);
    }

    core::GameDirRecord record;
    const bool loaded = core::loadSettings(record, s.loadPath);
    const std::string value = record.value();

    // A short file must make the load answer false, yet its value is still checked below.
    if (loaded != (size >= core::kRecordSize)) fail("the load's outcome doesn't follow the file's size", size);
    if (value.size() > core::kGameDirMax) fail("more than 100 characters", size);
    // The first byte is the length, leaving at most size - 1 characters. The empty file has its
    // own case because size - 1 would wrap around.
    if (size == 0 ? !value.empty() : value.size() > size - 1) fail("more characters than the file held", size);
    // The length byte is capped by the limit and by the characters present: a first byte of 200 in
    // a file of 50 bytes expects min(200, 100, 49) = 49.
    const std::size_t expected =
        size == 0 ? 0 : std::min<std::size_t>({std::size_t{data[0]}, core::kGameDirMax, size - 1});
    if (value != std::string(reinterpret_cast<const char*>(data) + (size == 0 ? 0 : 1), expected)) {
        fail("the value isn't the file's characters", size);
    }
    if (readAll(s.loadPath) != std::string(reinterpret_cast<const char*>(data), size))
        fail("the load changed the file", size);

    if (loaded) {
        core::saveSettings(record, s.savePath);
        const std::string saved = readAll(s.savePath);
        // Compares the whole record, including bytes beyond the value's end, which the value
        // comparison after reloading wouldn't notice.
        if (saved.size() != core::kRecordSize ||
            saved != std::string(reinterpret_cast<const char*>(record.bytes.data()), record.bytes.size())) {
            fail("the save didn't write the record as it is held", size);
        }
        core::GameDirRecord again;
        if (!core::loadSettings(again, s.savePath) || again.value() != value)
            fail("the saved record loads differently", size);
    }
    return 0;
}
