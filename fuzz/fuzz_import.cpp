// The archive import from arbitrary file bytes, into a small library with
// small limits. Whatever the archive holds, the import ends, its lines are of
// the kinds it gives and hold no control or format character (nor do the
// names it makes), every "Imported" line is a skin folder it made, every
// "Already in the library" line one of those, and the library holds nothing
// else afterwards: only the skin folders made, inside the car folder, with
// only *.ini and screen.jpg at their top and *.dds in their textures folder,
// each within the limits; no temporary folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/import/import.h"
#include "core/shared/shown_name.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "tools/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr core::ImportLimits kLimits{64 << 10, 256 << 10, 128 << 10};

struct Scratch {
    fixtures::ScratchFolder folder{"fuzz-import"};
    fs::path library = folder.path() / "lib";
    fs::path car = library / "car";
    fs::path archive = folder.path() / "skin.zip";
    Scratch() { fs::create_directories(car); }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "import invariant broken: %s\n", what.c_str());
    std::abort();
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Text with no control or format character: what every line and every name
// the import makes must be, so that no list shows it as another.
bool isSafeText(const std::string& narrow) {
    std::wstring wide;
    return platform::succeeded(platform::wideFromNarrow(narrow, wide)) && !core::hasUnsafeCharacter(wide);
}

// Checks one made skin folder and answers the bytes it holds.
std::uint64_t checkSkin(const fs::path& skin) {
    std::uint64_t total = 0;
    if (!isSafeText(skin.filename().string())) fail("an unsafe skin name: " + skin.filename().string());
    for (const auto& entry : fs::recursive_directory_iterator(skin)) {
        if (!isSafeText(entry.path().filename().string())) fail("an unsafe name: " + entry.path().string());
    }
    for (const auto& entry : fs::directory_iterator(skin)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink()) fail("a link in " + skin.string());
        if (entry.is_directory()) {
            if (name != "textures") fail("a folder " + name + " in a skin");
            for (const auto& texture : fs::directory_iterator(entry.path())) {
                const std::string textureName = texture.path().filename().string();
                if (texture.is_symlink() || !texture.is_regular_file() || !endsWith(lower(textureName), ".dds"))
                    fail("not a texture: " + textureName);
                if (texture.file_size() > kLimits.maxEntryBytes) fail("a texture over the entry limit");
                total += texture.file_size();
            }
            continue;
        }
        if (!entry.is_regular_file() || !(endsWith(lower(name), ".ini") || lower(name) == "screen.jpg"))
            fail("not a skin file: " + name);
        if (entry.file_size() > kLimits.maxEntryBytes) fail("a file over the entry limit");
        total += entry.file_size();
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Scratch& s = scratch();
    {
        std::ofstream out(s.archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) fail("could not write the input file");
    }

    std::vector<std::string> lines;
    const auto result = core::importArchive(
        s.archive.string(), s.library.string(), "car", [&](const std::string& line) { lines.push_back(line); },
        kLimits);

    const std::string alreadyThere = "Already in the library ";
    std::vector<std::string> imported;
    std::vector<std::string> already;
    for (const auto& line : lines) {
        for (const char c : line) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) fail("a control character in a line: " + line);
        }
        if (!isSafeText(line)) fail("a line that is no text, or holds a format character: " + line);
        if (startsWith(line, "Imported ")) imported.push_back(line.substr(9));
        else if (startsWith(line, alreadyThere)) already.push_back(line.substr(alreadyThere.size()));
        else if (!startsWith(line, "Error ") && line != "No skin in skin.zip" && line != "Not an archive skin.zip")
            fail("an unknown line: " + line);
    }
    if (imported.size() != result.made.size()) fail("Imported lines and made skins differ");
    for (std::size_t i = 0; i < imported.size(); ++i) {
        if (imported[i] != core::shownName(platform::join(result.made[i].car, result.made[i].skin)))
            fail("a line names another skin");
        if (result.made[i].car != "car") fail("a skin in another car folder");
    }
    // The library starts empty: a skin already there is one this archive
    // placed a moment before (two of its folders hold the same skin).
    for (const auto& name : already) {
        bool placed = false;
        for (const auto& made : imported) placed = placed || made == name;
        if (!placed) fail("already in the library, but not placed: " + name);
    }
    if (result.whole && result.status != core::ImportResult::Status::Imported) fail("whole without a skin");

    // The library: the car folder and the skins made in it, nothing else.
    std::size_t folders = 0;
    std::uint64_t total = 0;
    for (const auto& entry : fs::directory_iterator(s.library)) {
        if (entry.path() != s.car) fail("something beside the car folder: " + entry.path().string());
    }
    for (const auto& entry : fs::directory_iterator(s.car)) {
        ++folders;
        const std::string name = entry.path().filename().string();
        bool made = false;
        for (const auto& skin : result.made) made = made || skin.skin == name;
        if (!made || !entry.is_directory() || entry.is_symlink()) fail("a folder nobody made: " + name);
        total += checkSkin(entry.path());
    }
    if (folders != result.made.size()) fail("made skins and folders differ");
    if (total > kLimits.maxArchiveBytes) fail("more than the archive limit written");

    for (const auto& entry : fs::directory_iterator(s.car)) fs::remove_all(entry.path());
    return 0;
}
