// The archive import: real archives written by libarchive's writer (zip stored
// and deflated, 7z), some damaged by hand, imported into a real library. Each
// case checks the exact lines, the result, and the whole tree afterwards with
// every file's bytes: nothing outside the car folder, no temporary folder left.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/import/import.h"
#include "core/import/import_writer.h"
#include "platform/fs.h"
#include "tests/support/CaseName.h"
#include "tests/support/Portable.h"
#include "tests/support/TempTree.h"
#include "tools/ArchiveWriter.h"
#include "tools/LittleEndian.h"
#include "tools/Rar4Writer.h"
#include "tools/Rar5Writer.h"

namespace fs = std::filesystem;
using fixtures::ArchiveItem;
using Lines = std::vector<std::string>;
using Status = core::ImportResult::Status;
using Tree = std::map<std::string, std::string>;  // UTF-8 path -> bytes; a folder ends in "/"

namespace {

// libarchive writes zip and 7z; RAR comes from our own stored-only writers.
enum class Format { ZipStored, ZipDeflated, SevenZip, Rar5Stored, Rar4Stored };

// What only our RAR 5 writer writes (a wrong hash, a file copy), done to its entries.
using Rar5Change = std::function<void(std::vector<fixtures::Rar5Entry>&)>;

// Writes one archive in the wanted format, so that a single case table can run over several
// containers. `options` reach the libarchive writer alone, and `rar5Change` has an effect with
// Rar5Stored alone, so a case that depends on either has to be instantiated with the formats that
// honour it.
void writeArchive(const fs::path& path, Format format, const std::vector<ArchiveItem>& items,
                  const fixtures::ArchiveOptions& options = {}, const Rar5Change& rar5Change = {}) {
    // The formats libarchive can write are finished here and return early. What follows builds the
    // bytes in memory with the RAR writers and doesn't look at `options`.
    if (format != Format::Rar5Stored && format != Format::Rar4Stored) {
        const auto libarchiveFormat = format == Format::ZipStored     ? fixtures::ArchiveFormat::ZipStored
                                      : format == Format::ZipDeflated ? fixtures::ArchiveFormat::ZipDeflated
                                                                      : fixtures::ArchiveFormat::SevenZip;
        fixtures::writeArchive(path, libarchiveFormat, items, options);
        return;
    }
    // Both entry lists are filled from the same items, and the format picks one of them below. The
    // two entry types differ in their last fields: RAR 5 entries carry a kind of check and a copy
    // source, which is what `rar5Change` alters.
    std::vector<fixtures::Rar5Entry> entries;
    std::vector<fixtures::Rar4Entry> entries4;
    for (const auto& item : items) {
        // Throwing makes a wrong pairing of case and format loud. Were a link written as an
        // ordinary file holding its target, a case that expects "not a regular file" would fail
        // for a reason hard to see. Cases with links therefore stay out of the tables that run
        // with a RAR format.
        if (item.type == ArchiveItem::Type::SymbolicLink) throw std::runtime_error("no links in our RAR writers");
        const bool isFolder = item.type == ArchiveItem::Type::Folder;
        entries.push_back({item.name, item.data, isFolder, fixtures::Rar5Entry::Check::Crc32, {}});
        entries4.push_back({item.name, item.data, isFolder, false});
    }
    // Applied after the whole list is built and before it becomes bytes, so a change can look up
    // entries by name and the archive is written with the altered entries in place.
    if (rar5Change) rar5Change(entries);
    const std::string bytes =
        format == Format::Rar5Stored ? fixtures::rar5Archive(entries) : fixtures::rar4Archive(entries4);
    // Binary mode matters: in text mode Windows would write each newline byte as two bytes and
    // shift everything after it. The stream is a temporary, so it is flushed and closed at the end
    // of this statement, before a caller reads or damages the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The content that marks a folder in a Tree. Code that builds a tree on disk goes by this content
// and not by the "/" at the end of the path, so a table can't hold a file whose whole content is
// "/".
constexpr const char* kFolder = "/";
// Stands in for the archive's bytes when whole trees are compared. The bytes themselves are
// compared apart, so a difference in the tree prints a readable map and not a binary dump.
constexpr const char* kArchive = "(the archive)";

// These three keep the case tables short. The type is left at its default for a file, and a link's
// target travels in the field that holds a file's data.
ArchiveItem file(std::string name, std::string data) { return {std::move(name), std::move(data)}; }
ArchiveItem folder(std::string name) { return {std::move(name), {}, ArchiveItem::Type::Folder}; }
ArchiveItem link(std::string name, std::string target) {
    return {std::move(name), std::move(target), ArchiveItem::Type::SymbolicLink};
}

// A skin's three kinds of file under `prefix`, with bytes that say where they came from.
std::vector<ArchiveItem> skinItems(const std::string& prefix) {
    // The prefix is put in front of the names as it is, so it is empty or ends in "/": "pack/red/"
    // gives "pack/red/car.ini" holding "[car] pack/red/". As the prefix is in the bytes too, two
    // skins of a pack differ in content and a mix-up between them shows. Other code counts on this
    // order: index 1 is the texture and index 2 the picture.
    return {file(prefix + "car.ini", "[car] " + prefix), file(prefix + "textures/body.dds", "DDS body " + prefix),
            file(prefix + "screen.jpg", "JPEG " + prefix)};
}

// Joins item lists in archive order, which matters because the expected lines follow it: for red
// then blue, the line of red comes first. A braced list can't be an operand, which is why the
// tables spell out std::vector{...} on the right-hand side.
std::vector<ArchiveItem> operator+(std::vector<ArchiveItem> a, const std::vector<ArchiveItem>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The skin folder those three make, in the library.
Tree skinTree(const std::string& folder, const std::string& prefix) {
    // `folder` is where the skin ends up, without a "/" at its end, and `prefix` is the one given
    // to skinItems, which decides the bytes. For example, skinTree("lib/rally_hatch/red",
    // "pack/red/") expects "lib/rally_hatch/red/car.ini" to hold "[car] pack/red/".
    return {{folder + "/", kFolder},
            {folder + "/car.ini", "[car] " + prefix},
            {folder + "/textures/", kFolder},
            {folder + "/textures/body.dds", "DDS body " + prefix},
            {folder + "/screen.jpg", "JPEG " + prefix}};
}

// Joins two trees for setting up or comparing.
Tree operator+(Tree a, const Tree& b) {
    // A map's insert leaves a key that is there already as it was, so on a clash the left tree
    // wins. To replace a file's content in a tree use changed(), since adding a tree with the new
    // content would have no effect.
    a.insert(b.begin(), b.end());
    return a;
}

// What the library holds before every case: two car folders, one skin.
const Tree kLibrary = {{"lib/", kFolder},
                       {"lib/glarv_gt3/", kFolder},
                       {"lib/glarv_gt3/old_skin/", kFolder},
                       {"lib/glarv_gt3/old_skin/car.ini", "old"},
                       {"lib/rally_hatch/", kFolder}};

// --- Damage done by hand to a zip --------------------------------------------

using fixtures::le::put32;
using fixtures::le::read16;
using fixtures::le::read32;

// Offsets from the start of the archive's bytes. They hold as long as nothing is inserted or
// removed in front of them, so a damage function looks its entry up afresh and then overwrites in
// place.
struct ZipEntryPlace {
    std::size_t central = 0;  // its central directory record
    std::size_t local = 0;    // its local header
    std::size_t data = 0;     // its data
    std::uint32_t compressedSize = 0;
};

// Looks an entry up through the central directory, the list at the end of a zip, and follows that
// record to the local header and the data. It throws when the name is missing, so a damage
// function can't quietly leave the archive whole and let the case pass or fail for another reason.
ZipEntryPlace findZipEntry(const std::string& zip, const std::string& name) {
    // The signature searched for is that of a central record. Local headers start with
    // "PK\x03\x04" and don't match. Going on from `at + 4` steps past the signature just seen, so
    // the loop moves forward.
    for (std::size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
        // In a central record the name's length is at offset 28 and the name itself starts at 46.
        // Length and bytes both have to agree, so a name that merely begins like the wanted one is
        // passed over.
        if (zip.compare(at + 46, read16(zip, at + 28), name) != 0 || read16(zip, at + 28) != name.size()) continue;
        // The compressed size comes from the central record because a local header may hold 0
        // there, when the writer put the sizes behind the data. Offset 42 holds the place of the
        // local header.
        ZipEntryPlace place{at, read32(zip, at + 42), 0, read32(zip, at + 20)};
        // A local header has 30 fixed bytes, then the name, then an extra field, then the data.
        // The lengths are read from the local header because its extra field may differ from the
        // central one. With the name "car.ini" and no extra field, the data starts 37 bytes after
        // the header.
        place.data = place.local + 30 + read16(zip, place.local + 26) + read16(zip, place.local + 28);
        return place;
    }
    throw std::runtime_error("no entry " + name);
}

// Works on stored and deflated entries alike, since the place is computed and not searched for by
// content. The entry needs some data: with a compressed size of 0 the byte changed would belong to
// what follows.
std::function<void(std::string&)> flipByteOf(const std::string& name) {
    return [name](std::string& zip) {
        const auto place = findZipEntry(zip, name);
        // XOR with a value other than 0 changes the byte whatever it was. In a stored entry the
        // checksum then fails; in a deflated one either the stream no longer decodes or the
        // checksum fails. The case expects the same "damaged" line for both.
        zip[place.data + place.compressedSize / 2] ^= 0x5A;
    };
}

// The size the central directory and the local header declare, made smaller.
std::function<void(std::string&)> declaredSizeOf(const std::string& name, std::uint32_t size) {
    return [name, size](std::string& zip) {
        const auto place = findZipEntry(zip, name);
        // The compressed size and the data stay as they were, so the entry decodes to more than it
        // declares: 5000 bytes behind a declared 100 in the case that uses this.
        put32(zip, place.central + 24, size);
        // A 0 here means the local header leaves the size to a record behind the data. Writing a
        // number into it would turn this into another kind of damage, so it is rewritten only
        // where it held a size.
        if (read32(zip, place.local + 22) != 0) put32(zip, place.local + 22, size);
    };
}

// Cut in the middle of a stored entry's bytes, found by their content.
std::function<void(std::string&)> cutInside(const std::string& data) {
    // Works without knowing the container's layout, which is why it suits the RAR archives. The
    // data has to be stored as it is, and the first place where it occurs is taken, so it must not
    // turn up earlier in the bytes. With 4000 bytes of data, the first 2000 stay.
    return [data](std::string& bytes) {
        const auto at = bytes.find(data);
        if (at == std::string::npos) throw std::runtime_error("no such data");
        bytes.resize(at + data.size() / 2);
    };
}

// Cut `extra` bytes after the end of an entry's bytes, found by their content:
// between that entry and the next one (0), or inside the next header.
std::function<void(std::string&)> cutAfter(const std::string& data, std::size_t extra) {
    // `extra` has to be smaller than what follows the data: resize() also grows a string, and past
    // the end it would append zero bytes where a cut was wanted.
    return [data, extra](std::string& bytes) {
        const auto at = bytes.find(data);
        if (at == std::string::npos) throw std::runtime_error("no such data");
        bytes.resize(at + data.size() + extra);
    };
}

// `count` must not exceed the archive's size, since the subtraction is unsigned and would wrap
// around.
std::function<void(std::string&)> cutEnd(std::size_t count) {
    return [count](std::string& bytes) { bytes.resize(bytes.size() - count); };
}

// One byte changed in the middle of an entry's stored bytes: its checksum no longer holds.
std::function<void(std::string&)> flipByteIn(const std::string& data) {
    // The counterpart of flipByteOf for containers that aren't parsed here: the entry is found by
    // its content, so it must be stored uncompressed. The length stays the same, and so the
    // headers still describe the data rightly.
    return [data](std::string& bytes) {
        const auto at = bytes.find(data);
        if (at == std::string::npos) throw std::runtime_error("no such data");
        bytes[at + data.size() / 2] ^= 0x5A;
    };
}

std::function<void(std::string&)> cutTo(double fraction) {
    // Keeps the leading part, rounded down to whole bytes. A zip has its end record and a 7z its
    // header at the end of the file, so a cut of this kind takes away what their readers need to
    // list the entries.
    return [fraction](std::string& bytes) { bytes.resize(static_cast<std::size_t>(bytes.size() * fraction)); };
}

// A RAR5 file header whose name is longer than any memory, first (after the
// main header) or last (before the end header): the reader asks for that much
// at once and must be refused.
std::function<void(std::string&)> absurdRar5Name(bool first) {
    return [first](std::string& bytes) {
        using fixtures::rar5::vint;
        // A RAR 5 archive starts with an 8-byte signature, and the main header written here takes
        // 8 bytes more. The new header therefore goes in at 16 when it is to come first, and at 8
        // bytes before the end, in front of the end header, when it is to come last.
        constexpr std::size_t kFieldlessHeader = 8;  // CRC32, size, type, two empty flag fields
        // The fields are those of an ordinary file of no data, apart from the length of its name:
        // 2^56 - 1 bytes are declared, and the seven of "car.ini" follow. A reader that reserves
        // the declared length before it reads has to survive the refusal.
        const std::string fields = vint(2) + vint(0x2) + vint(0) + vint(0x4) + vint(0) + vint(0100644) +
                                   fixtures::rar5::u32(0) + vint(0) + vint(1) + vint(0x00FFFFFFFFFFFFFFull) + "car.ini";
        bytes.insert(first ? 8 + kFieldlessHeader : bytes.size() - kFieldlessHeader, fixtures::rar5::header(fields));
    };
}

// --- The cases ---------------------------------------------------------------

struct ImportCase {
    // Becomes part of the test's name together with the format, so it has to be unique within its
    // table. Two tables may share a text, as "a truncated archive" does, because each suite has
    // its own prefix.
    const char* what;
    Format format = {};
    std::vector<ArchiveItem> items = {};
    // Its last extension is cut off to name a skin that lies at the archive's root or in a single
    // wrapper folder: "red_works.v2.zip" gives "red_works.v2". The extension needn't match the
    // format, and the tables write 7z and RAR bytes under ".zip" names: what the file holds
    // decides how it is read.
    std::string archiveName = {};
    // The car folder the caller names. It may be left empty, and then the archive has to name a
    // car folder of the library itself, or the import answers NeedsCar.
    std::string car = {};
    Status status = {};
    // Whether everything of the archive that belongs to a skin got into the library. It is
    // independent of the status: an import that refuses one entry and places the rest is Imported
    // but not whole.
    bool whole = {};
    Lines lines = {};  // "Imported car/skin" with "/" for the platform's separator
    Tree made = {};    // what the library holds besides kLibrary afterwards
    // Changes the finished archive's bytes before the import sees them. It runs once per case and
    // format, on bytes read back from the file.
    std::function<void(std::string&)> damage = {};
    // Left out, the import's own defaults hold. The cases about size set small limits so that a
    // few thousand bytes are enough to go over them.
    core::ImportLimits limits = {};
    fixtures::ArchiveOptions options = {};
    Tree before = {};                                                  // more in the library before the import
    enum class Only { Both, Posix, WindowsCp1252 } only = Only::Both;  // names the platforms hold differently
    Rar5Change rar5Change = {};
};

// googletest finds this by its argument and prints the case's text in a failure. Without it the
// parameter would appear as a dump of its raw bytes.
void PrintTo(const ImportCase& c, std::ostream* out) { *out << c.what; }

// Indexed by the value of a Format, so the order has to be that of the enum. A new format needs
// its name at the same place here, or the lookup reads past the array or names the wrong one.
constexpr const char* kFormatNames[] = {"zip stored", "zip deflated", "7z", "rar5", "rar4"};
void PrintTo(Format format, std::ostream* out) { *out << kFormatNames[static_cast<int>(format)]; }

// Gives each parametrised test a readable name in place of a running number. googletest takes
// letters, digits and underscores there and refuses doubles, so the text and the format are joined
// and passed through caseName.
struct Named {
    std::string operator()(const ::testing::TestParamInfo<std::tuple<ImportCase, Format>>& info) const {
        return testsupport::caseName(std::string(std::get<0>(info.param).what) + " " +
                                     kFormatNames[static_cast<int>(std::get<1>(info.param))]);
    }
};

// generic_u8string gives "/" between folders on each platform and UTF-8 whatever the narrow
// encoding is, so the paths of a Tree read the same on Windows and POSIX. The copy merely turns
// char8_t into char.
std::string u8(const fs::path& path) {
    const auto text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// The way back. Going through u8string makes the path read as UTF-8; built from a std::string, a
// path would be taken in the narrow encoding, and on Windows "Équipe" could name another folder.
fs::path fromU8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

// Everything under `root`, folders with a trailing "/".
Tree treeOf(const fs::path& root) {
    Tree tree;
    // The iterator doesn't go into linked folders by default, so a link shows up as one entry and
    // what lies behind it isn't listed as part of the tree. `root` itself isn't listed, while
    // empty folders are, which is what lets a temporary folder left behind show.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = u8(it->path().lexically_relative(root));
        // The link has to be asked for first: is_directory follows links, and a link to a folder
        // would otherwise be recorded as a real folder. That difference is what the leftover cases
        // with links rely on.
        if (it->is_symlink()) tree[relative] = "link";
        else if (it->is_directory()) tree[relative + "/"] = kFolder;
        else tree[relative] = testsupport::readFile(it->path());
    }
    return tree;
}

// Turns the "/" of an expected line into the platform's separator in the two kinds of line that
// show a library path. Where the separator is a backslash, "Imported glarv_gt3/red" becomes
// "Imported glarv_gt3\red". Error lines name an entry as the archive has it and keep their "/"
// everywhere.
std::string withSeparator(const std::string& line) {
    // 9 and 23 are the lengths of the two openings, so the loop starts at the path. For other
    // lines the start is the line's end, and the loop changes nothing.
    const std::size_t start = line.rfind("Imported ", 0) == 0                 ? 9
                              : line.rfind("Already in the library ", 0) == 0 ? 23
                                                                              : line.size();
    std::string converted = line;
    for (std::size_t i = start; i < converted.size(); ++i) {
        if (converted[i] == '/') converted[i] = platform::kSeparator;
    }
    return converted;
}

// One test per pair of case and format. The temporary tree is a member, so each test has a tree of
// its own and what one import leaves can't reach the next.
class ImportOutcome : public ::testing::TestWithParam<std::tuple<ImportCase, Format>> {
protected:
    testsupport::TempTree tree;

    // Puts a Tree on disk. Folders are told by their content, and create_directories makes missing
    // parents too, so a table may name a deep folder without listing each one above it.
    void writeTree(const Tree& files) {
        for (const auto& [path, content] : files) {
            if (content == kFolder) fs::create_directories(tree.root() / fromU8(path));
            else tree.file(u8(fromU8(path)), content);
        }
    }
};

TEST_P(ImportOutcome, GivesTheLinesAndTheTree) {
    // The steps keep a fixed order: library first, then the archive, then the damage, then a copy
    // of the final bytes, and the import last. The checks then compare the lines, the result and
    // the whole tree, so one case covers what is told and what is done.
    const auto& [c, format] = GetParam();
    if (c.only == ImportCase::Only::Posix && testsupport::kWindows) GTEST_SKIP() << "names only POSIX holds";
    // The lines of these cases are spelled in bytes of code page 1252, so with another narrow
    // encoding the expected text couldn't match even when the import does the right thing.
    if (c.only == ImportCase::Only::WindowsCp1252 && testsupport::narrowEncoding() != "cp1252")
        GTEST_SKIP() << "names Windows refuses, shown in code page 1252";
    writeTree(kLibrary + c.before);
    // The name is joined as raw bytes and not through fromU8, so that on POSIX an archive can
    // carry a name that isn't text, such as "red\xff\xfe.zip".
    const fs::path archive = tree.folder("downloads") / c.archiveName;
    writeArchive(archive, format, c.items, c.options, c.rar5Change);
    // The damage is done on a copy in memory and written back with trunc, so that no tail of the
    // longer original stays behind an archive that was cut.
    if (c.damage) {
        std::string bytes = testsupport::readFile(archive);
        c.damage(bytes);
        std::ofstream(archive, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Taken after the damage, because it is the yardstick for the check below that the import
    // leaves the archive's bytes alone.
    const std::string archiveBytes = testsupport::readFile(archive);

    Lines lines;
    const auto result = core::importArchive(
        archive.string(), (tree / "lib").string(), c.car, [&](const std::string& line) { lines.push_back(line); },
        c.limits);

    // Lines come in the narrow encoding; the table's are UTF-8, but for the
    // case that gives them in code page 1252 already.
    const auto narrow = [&](const std::string& text) {
        // The Windows case gives its lines as the very bytes expected, such as "\xF3" for "ó".
        // Converting them as if they were UTF-8 would spoil them.
        return c.only == ImportCase::Only::WindowsCp1252 ? text : testsupport::narrowName(fromU8(text));
    };
    Lines expected;
    for (const auto& line : c.lines) expected.push_back(withSeparator(narrow(line)));
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.whole, c.whole);
    // The result's list and the lines have to agree, in the same order. The names are compared
    // with "/" between car and skin on each platform, so the expected ones come from the table's
    // lines before withSeparator changes them.
    std::vector<std::string> made;
    for (const auto& skin : result.made) made.push_back(core::shownName(skin.car + "/" + skin.skin));
    std::vector<std::string> madeLines;
    for (const auto& line : c.lines) {
        if (line.rfind("Imported ", 0) == 0) madeLines.push_back(narrow(line.substr(9)));
    }
    EXPECT_EQ(made, madeLines);
    std::vector<std::string> already, alreadyLines;
    for (const auto& skin : result.alreadyThere) already.push_back(skin.car + "/" + skin.skin);
    // 23 is the length of "Already in the library ", so substr leaves the car and the skin. A skin
    // found in the library is listed here and not in `made`.
    for (const auto& line : c.lines) {
        if (line.rfind("Already in the library ", 0) == 0) alreadyLines.push_back(narrow(line.substr(23)));
    }
    EXPECT_EQ(already, alreadyLines);
    // What a case doesn't mention has to stay exactly as it was. As the whole tree is compared, a
    // temporary folder left in a car folder, a file written beside the library and a changed old
    // skin would each show as a difference.
    Tree expectedTree = kLibrary + c.before + c.made;
    expectedTree["downloads/"] = kFolder;
    expectedTree["downloads/" + c.archiveName] = kArchive;
    Tree after = treeOf(tree.root());
    // Reading through [] adds an empty entry if the archive has vanished, and this check then
    // reports it. The bytes are swapped for the marker afterwards, so the comparison of the trees
    // stays readable.
    EXPECT_EQ(after["downloads/" + c.archiveName], archiveBytes) << "the archive changed";
    after["downloads/" + c.archiveName] = kArchive;
    EXPECT_EQ(after, expectedTree);
}

// A lone skin at the root or in one wrapper folder is named after the archive; the skins of a pack
// keep their folder's name. A folder named like a car of the library wins over the car given,
// whatever its case: "RALLY_HATCH/green/" goes to rally_hatch though glarv_gt3 was asked for.
// Files that belong to no skin, such as "readme.txt" or "textures/notes.txt", are left out without
// a line and the import still counts as whole. A taken name gets the next free number: with
// "red_works" a folder and "RED_WORKS (2)" a file, the skin becomes "red_works (3)".
const std::vector<ImportCase> kLayouts = {
    {.what = "skin at the root",
     .items = skinItems("") +
              std::vector{file("readme.txt", "read me"), file("textures/notes.txt", "n"), file("extra/more.dds", "x")},
     .archiveName = "red_works.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported glarv_gt3/red_works"},
     .made = skinTree("lib/glarv_gt3/red_works", "")},
    {.what = "one wrapper folder",
     .items = std::vector{folder("Red Works v2/")} + skinItems("Red Works v2/") +
              std::vector{file("Red Works v2/info.txt", "i")},
     .archiveName = "red_works.v2.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported glarv_gt3/red_works.v2"},
     .made = skinTree("lib/glarv_gt3/red_works.v2", "Red Works v2/")},
    {.what = "a pack of skins",
     .items = skinItems("pack/red/") + std::vector{file("pack/readme.txt", "r")} + skinItems("pack/blue/"),
     .archiveName = "pack.zip",
     .car = "rally_hatch",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported rally_hatch/red", "Imported rally_hatch/blue"},
     .made = skinTree("lib/rally_hatch/red", "pack/red/") + skinTree("lib/rally_hatch/blue", "pack/blue/")},
    {.what = "the archive names its car folder",
     .items = skinItems("RALLY_HATCH/green/") + skinItems("RALLY_HATCH/white/"),
     .archiveName = "hatch.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported rally_hatch/green", "Imported rally_hatch/white"},
     .made = skinTree("lib/rally_hatch/green", "RALLY_HATCH/green/") +
             skinTree("lib/rally_hatch/white", "RALLY_HATCH/white/")},
    {.what = "the archive names its car and none is given",
     .items = skinItems("glarv_gt3/blue/"),
     .archiveName = "blue.zip",
     .car = "",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported glarv_gt3/blue"},
     .made = skinTree("lib/glarv_gt3/blue", "glarv_gt3/blue/")},
    {.what = "fixed names in other cases",
     .items = {file("Car.INI", "c"), file("TEXTURES/Body.DDS", "b"), file("Textures/wheel.dds", "w"),
               file("SCREEN.JPG", "s"), file("Textures/Body.dds", "again")},
     .archiveName = "caps.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = false,
     .lines = {"Error Textures/Body.dds (duplicate name)", "Imported glarv_gt3/caps"},
     .made = {{"lib/glarv_gt3/caps/", kFolder},
              {"lib/glarv_gt3/caps/Car.INI", "c"},
              {"lib/glarv_gt3/caps/textures/", kFolder},
              {"lib/glarv_gt3/caps/textures/Body.DDS", "b"},
              {"lib/glarv_gt3/caps/textures/wheel.dds", "w"},
              {"lib/glarv_gt3/caps/SCREEN.JPG", "s"}}},
    {.what = "no skin",
     .items = {file("readme.txt", "r"), file("body.dds", "b"), file("paint/body.dds", "b"), folder("textures/")},
     .archiveName = "nothing.zip",
     .car = "glarv_gt3",
     .status = Status::NoSkin,
     .whole = false,
     .lines = {"No skin in nothing.zip"}},
    {.what = "no car given",
     .items = skinItems(""),
     .archiveName = "red.zip",
     .car = "",
     .status = Status::NeedsCar,
     .whole = false},
    {.what = "a car folder the library lacks",
     .items = skinItems(""),
     .archiveName = "red.zip",
     .car = "no_such_car",
     .status = Status::Failed,
     .whole = false,
     .lines = {"Error red.zip (no car folder no_such_car)"}},
    {.what = "names that clash",
     .items = skinItems(""),
     .archiveName = "red_works.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported glarv_gt3/red_works (3)"},
     .made = skinTree("lib/glarv_gt3/red_works (3)", ""),
     .before = {{"lib/glarv_gt3/red_works/", kFolder},
                {"lib/glarv_gt3/red_works/car.ini", "mine"},
                {"lib/glarv_gt3/RED_WORKS (2)", "a file"}}},
    {.what = "two skins of one name",
     .items = skinItems("a/red/") + skinItems("b/red/"),
     .archiveName = "reds.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported glarv_gt3/red", "Imported glarv_gt3/red (2)"},
     .made = skinTree("lib/glarv_gt3/red", "a/red/") + skinTree("lib/glarv_gt3/red (2)", "b/red/")},
    {.what = "a skin at the root holds the skins below it",
     .items = skinItems("") + skinItems("more/blue/"),
     .archiveName = "root.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported glarv_gt3/root"},
     .made = skinTree("lib/glarv_gt3/root", "")},
    {.what = "a single skin deep down",
     .items = skinItems("a/b/deep/"),
     .archiveName = "deep.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported glarv_gt3/deep"},
     .made = skinTree("lib/glarv_gt3/deep", "a/b/deep/")},
    {.what = "textures alone make a skin",
     .items = {file("Skin/textures/a.dds", "a")},
     .archiveName = "t.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported glarv_gt3/t"},
     .made = {{"lib/glarv_gt3/t/", kFolder},
              {"lib/glarv_gt3/t/textures/", kFolder},
              {"lib/glarv_gt3/t/textures/a.dds", "a"}}},
    {.what = "names in UTF-8",
     .items = skinItems("Équipe/") + skinItems("Straße/") + std::vector{file("Straße/Übersicht.ini", "ü")},
     .archiveName = "pack.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported glarv_gt3/Équipe", "Imported glarv_gt3/Straße"},
     .made = skinTree("lib/glarv_gt3/Équipe", "Équipe/") + skinTree("lib/glarv_gt3/Straße", "Straße/") +
             Tree{{"lib/glarv_gt3/Straße/Übersicht.ini", "ü"}}},
};

// Each layout runs in all five formats with the same expected lines and tree, so a difference
// between two readers shows up here. The table holds no links and no damage made for a particular
// container, which is what allows this.
INSTANTIATE_TEST_SUITE_P(Layouts, ImportOutcome,
                         ::testing::Combine(::testing::ValuesIn(kLayouts),
                                            ::testing::Values(Format::ZipStored, Format::ZipDeflated, Format::SevenZip,
                                                              Format::Rar5Stored, Format::Rar4Stored)),
                         Named());

// The first number caps one entry, the second the whole archive, and they act differently. In "a
// bomb" 1048576 bytes go over the entry's cap of 65536, and that entry alone is dropped. In "more
// than an archive may hold" the 3000 bytes pass the entry's cap of 4000 but go over the archive's
// 2000, and the whole import fails.
core::ImportLimits smallLimits(std::uint64_t entry, std::uint64_t archive) { return {entry, archive}; }

// Two outcomes run through this table. Damage, or a limit on the whole archive, ends the import as
// Failed and nothing of it stays. An entry refused for what it is gets its own line, the rest is
// imported and `whole` is false. On names: a leading "/" or "C:\" is dropped, so
// "/textures/abs.dds" lands in textures, while a name with ".." is refused even where it would
// stay inside, as "textures/./sub/../w.dds" would.
const std::vector<ImportCase> kHostileZips = {
    {.what = "a corrupt entry",
     .items = skinItems("") + std::vector{file("textures/paint.dds", std::string(4000, 'p'))},
     .archiveName = "bad.zip",
     .car = "glarv_gt3",
     .status = Status::Failed,
     .whole = false,
     .lines = {"Error textures/paint.dds (damaged)"},
     .damage = flipByteOf("textures/paint.dds")},
    {.what = "a truncated archive",
     .items = skinItems(""),
     .archiveName = "cut.zip",
     .car = "glarv_gt3",
     .status = Status::Failed,
     .whole = false,
     .lines = {"Error cut.zip (damaged)"},
     .damage = cutTo(0.6)},
    {.what = "an encrypted zip",
     .items = skinItems(""),
     .archiveName = "locked.zip",
     .car = "glarv_gt3",
     .status = Status::Failed,
     .whole = false,
     .lines = {"Error car.ini (encrypted)", "Error textures/body.dds (encrypted)", "Error screen.jpg (encrypted)"},
     .options = {"", "secret"}},
    // libarchive's zip reader shows a backslash as "/" already.
    {.what = "names that point elsewhere",
     .items = skinItems("") + std::vector{file("../x.dds", "1"), file("/abs.dds", "2"), file("C:\\x.dds", "3"),
                                          file("textures/../../y.ini", "4"), file("/textures/abs.dds", "5"),
                                          file("C:\\textures\\c.dds", "6"), file("..\\textures\\z.dds", "7"),
                                          file("textures/./sub/../w.dds", "8")},
     .archiveName = "evil.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = false,
     .lines = {"Error ../x.dds (unsafe name)", "Error textures/../../y.ini (unsafe name)",
               "Error ../textures/z.dds (unsafe name)", "Error textures/./sub/../w.dds (unsafe name)",
               "Imported glarv_gt3/evil"},
     .made = skinTree("lib/glarv_gt3/evil", "") +
             Tree{{"lib/glarv_gt3/evil/textures/abs.dds", "5"}, {"lib/glarv_gt3/evil/textures/c.dds", "6"}}},
    {.what = "symbolic links",
     .items =
         skinItems("") + std::vector{link("textures/evil.dds", "/etc/passwd"), link("other.ini", "../../../x.ini")},
     .archiveName = "links.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = false,
     .lines = {"Error textures/evil.dds (not a regular file)", "Error other.ini (not a regular file)",
               "Imported glarv_gt3/links"},
     .made = skinTree("lib/glarv_gt3/links", "")},
    {.what = "only links",
     .items = {link("car.ini", "/etc/passwd")},
     .archiveName = "links.zip",
     .car = "glarv_gt3",
     .status = Status::Failed,
     .whole = false,
     .lines = {"Error car.ini (not a regular file)"}},
    {.what = "a bomb",
     .items = skinItems("") + std::vector{file("textures/big.dds", std::string(1 << 20, '\0'))},
     .archiveName = "bomb.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = false,
     .lines = {"Error textures/big.dds (too large)", "Imported glarv_gt3/bomb"},
     .made = skinTree("lib/glarv_gt3/bomb", ""),
     .limits = smallLimits(64 << 10, 1 << 30)},
    {.what = "more than an archive may hold",
     .items = skinItems("") + std::vector{file("textures/a.dds", std::string(3000, 'a'))},
     .archiveName = "many.zip",
     .car = "glarv_gt3",
     .status = Status::Failed,
     .whole = false,
     .lines = {"Error many.zip (too large)"},
     .limits = smallLimits(4000, 2000)},
    {.what = "a size smaller than the data",
     .items = skinItems("") + std::vector{file("textures/lie.dds", std::string(5000, 'l'))},
     .archiveName = "lie.zip",
     .car = "glarv_gt3",
     .status = Status::Failed,
     .whole = false,
     .lines = {"Error textures/lie.dds (damaged)"},
     .damage = declaredSizeOf("textures/lie.dds", 100)},
    {.what = "names in the legacy code page",
     .items = {file("Équipe/café.ini", "c"), file("Équipe/textures/ñ.dds", "n")},
     .archiveName = "legacy.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported glarv_gt3/legacy"},
     .made = {{"lib/glarv_gt3/legacy/", kFolder},
              {"lib/glarv_gt3/legacy/café.ini", "c"},
              {"lib/glarv_gt3/legacy/textures/", kFolder},
              {"lib/glarv_gt3/legacy/textures/ñ.dds", "n"}},
     .damage =
         [](std::string& zip) {
             // Written in CP437 (É 0x90, é 0x82, ñ 0xA4) without the UTF-8 flag.
             if (zip.find("\x90quipe/caf\x82.ini") == std::string::npos || zip.find("\xA4.dds") == std::string::npos)
                 throw std::runtime_error("the writer didn't write CP437 names");
             // This hook changes nothing. It makes sure that the archive is the one the case is
             // about, so a writer that started to put UTF-8 names here would be noticed and not
             // slip through as a pass.
             const auto place = findZipEntry(zip, "\x90quipe/caf\x82.ini");
             // Offset 8 of a central record holds the flags, and 0x800 says that the name is
             // UTF-8. With it set, the reader would have no reason to fall back to the legacy code
             // page, and the case would test something else.
             if (read16(zip, place.central + 8) & 0x800) throw std::runtime_error("the UTF-8 flag is set");
         },
     .options = {"CP437", ""}},
    {.what = "names only POSIX holds",
     .items = skinItems("") +
              std::vector{file("textures/con.dds", "c"), file("textures/a:b.dds", "ab"), file("日本.ini", "j")},
     .archiveName = "posix.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported glarv_gt3/posix"},
     .made = skinTree("lib/glarv_gt3/posix", "") + Tree{{"lib/glarv_gt3/posix/textures/con.dds", "c"},
                                                        {"lib/glarv_gt3/posix/textures/a:b.dds", "ab"},
                                                        {"lib/glarv_gt3/posix/日本.ini", "j"}},
     .only = ImportCase::Only::Posix},
};

// Zips alone, because several damage functions of this table read the zip's own records, and code
// page 437 names are a zip matter.
INSTANTIATE_TEST_SUITE_P(HostileZips, ImportOutcome,
                         ::testing::Combine(::testing::ValuesIn(kHostileZips),
                                            ::testing::Values(Format::ZipStored, Format::ZipDeflated)),
                         Named());

// Here nothing can be damaged through findZipEntry, so the cases need no knowledge of the
// container beyond a cut at the end. A 7z keeps its header last: after a cut to 0.8 no entry can
// be listed, and the error names the archive and not an entry.
const std::vector<ImportCase> kHostile7z = {
    {.what = "a truncated archive",
     .items = skinItems(""),
     .archiveName = "cut.7z",
     .car = "glarv_gt3",
     .status = Status::Failed,
     .whole = false,
     .lines = {"Error cut.7z (damaged)"},
     .damage = cutTo(0.8)},
    {.what = "symbolic links",
     .items = skinItems("") + std::vector{link("textures/evil.dds", "/etc/passwd")},
     .archiveName = "links.7z",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = false,
     .lines = {"Error textures/evil.dds (not a regular file)", "Imported glarv_gt3/links"},
     .made = skinTree("lib/glarv_gt3/links", "")},
    {.what = "a bomb",
     .items = skinItems("") + std::vector{file("textures/big.dds", std::string(1 << 20, '\0'))},
     .archiveName = "bomb.7z",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = false,
     .lines = {"Error textures/big.dds (too large)", "Imported glarv_gt3/bomb"},
     .made = skinTree("lib/glarv_gt3/bomb", ""),
     .limits = smallLimits(64 << 10, 1 << 30)},
};

INSTANTIATE_TEST_SUITE_P(Hostile7z, ImportOutcome,
                         ::testing::Combine(::testing::ValuesIn(kHostile7z), ::testing::Values(Format::SevenZip)),
                         Named());

// A cut inside an entry's data is what libarchive's RAR 5 reader sees itself.
const std::vector<ImportCase> kHostileRar = {
    {.what = "a truncated archive",
     .items = skinItems("") + std::vector{file("textures/paint.dds", std::string(4000, 'p'))},
     .archiveName = "cut.rar",
     .car = "glarv_gt3",
     .status = Status::Failed,
     .whole = false,
     .lines = {"Error cut.rar (damaged)"},
     .damage = cutInside(std::string(4000, 'p'))},
    {.what = "a bomb",
     .items = skinItems("") + std::vector{file("textures/big.dds", std::string(1 << 20, '\0'))},
     .archiveName = "bomb.rar",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = false,
     .lines = {"Error textures/big.dds (too large)", "Imported glarv_gt3/bomb"},
     .made = skinTree("lib/glarv_gt3/bomb", ""),
     .limits = smallLimits(64 << 10, 1 << 30)},
    {.what = "a name longer than memory first",
     .items = skinItems(""),
     .archiveName = "huge.rar",
     .car = "glarv_gt3",
     .status = Status::Failed,
     .whole = false,
     .lines = {"Error huge.rar (damaged)"},
     .damage = absurdRar5Name(true)},
    {.what = "a name longer than memory last",
     .items = skinItems(""),
     .archiveName = "huge.rar",
     .car = "glarv_gt3",
     .status = Status::Failed,
     .whole = false,
     .lines = {"Error huge.rar (damaged)"},
     .damage = absurdRar5Name(false)},
    {.what = "names that point elsewhere",
     .items = skinItems("") + std::vector{file("../x.dds", "1"), file("textures/../../y.ini", "4")},
     .archiveName = "evil.rar",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = false,
     .lines = {"Error ../x.dds (unsafe name)", "Error textures/../../y.ini (unsafe name)", "Imported glarv_gt3/evil"},
     .made = skinTree("lib/glarv_gt3/evil", "")},
    // Here and not among the zips: libarchive's zip writer on Windows crashes
    // on a name outside the ANSI code page; our RAR writer writes any name.
    {.what = "names Windows refuses",
     .items = skinItems("") + std::vector{file("textures/con.dds", "c"), file("textures/a:b.dds", "ab"),
                                          file("日本.ini", "j"), file("textures/Łódź.dds", "l"),
                                          file("textures/dot.dds.", "d")},
     .archiveName = "windows.rar",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = false,
     .lines = {"Error textures/con.dds (unsafe name)", "Error textures/a:b.dds (unsafe name)",
               "Error ??.ini (name not representable)",
               "Error textures/?\xF3"
               "d?.dds (name not representable)",
               "Imported glarv_gt3/windows"},
     .made = skinTree("lib/glarv_gt3/windows", ""),
     .only = ImportCase::Only::WindowsCp1252},
};

// RAR 5 alone, as absurdRar5Name inserts a header of that format. In the Windows case the expected
// lines are code page 1252: of "Łódź" only "ó" and "d" exist there, so it shows as "?", "\xF3",
// "d", "?". The literal is split before the "d" because it would otherwise be read as one more
// digit of the escape.
INSTANTIATE_TEST_SUITE_P(HostileRar, ImportOutcome,
                         ::testing::Combine(::testing::ValuesIn(kHostileRar), ::testing::Values(Format::Rar5Stored)),
                         Named());

// RAR archives damaged in ways libarchive (3.6 to 3.8) lets pass: cut between
// two entries or inside a header the reader takes for the archive's end, and
// we check that a whole block follows where it stopped. A wrong checksum of
// stored data no reader of libarchive checks (its RAR 4 reader answers "end"
// before its check; its RAR 5 one checks compressed data only), nor do we
// (that would take a RAR parser): such an archive imports, as these show.
const std::string kRarPaint(4000, 'p');
// The cuts are placed by content: index 1 of skinItems is the texture, so cutting right after its
// 9 bytes ends the file in front of the next header, and 6 bytes more end it inside that header.
// Index 2 is the last entry, whose cut leaves the end block out altogether. kRarPaint has to stay
// defined above this table, since objects of one file are initialised in their order and the table
// copies its value.
const std::vector<ImportCase> kDamagedRar = {
    {.what = "cut between two entries",
     .items = skinItems("") + std::vector{file("textures/paint.dds", kRarPaint)},
     .archiveName = "cut.rar",
     .car = "glarv_gt3",
     .status = Status::Failed,
     .whole = false,
     .lines = {"Error cut.rar (damaged)"},
     .damage = cutAfter(skinItems("")[1].data, 0)},
    {.what = "cut inside the next header",
     .items = skinItems("") + std::vector{file("textures/paint.dds", kRarPaint)},
     .archiveName = "cut.rar",
     .car = "glarv_gt3",
     .status = Status::Failed,
     .whole = false,
     .lines = {"Error cut.rar (damaged)"},
     .damage = cutAfter(skinItems("")[1].data, 6)},
    {.what = "cut after the last entry",
     .items = skinItems(""),
     .archiveName = "cut.rar",
     .car = "glarv_gt3",
     .status = Status::Failed,
     .whole = false,
     .lines = {"Error cut.rar (damaged)"},
     .damage = cutAfter(skinItems("")[2].data, 0)},
    {.what = "cut inside the end block",
     .items = skinItems(""),
     .archiveName = "cut.rar",
     .car = "glarv_gt3",
     .status = Status::Failed,
     .whole = false,
     .lines = {"Error cut.rar (damaged)"},
     .damage = cutEnd(2)},
    {.what = "stored data with a wrong checksum, not seen",
     .items = skinItems("") + std::vector{file("textures/paint.dds", kRarPaint)},
     .archiveName = "crc.rar",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported glarv_gt3/crc"},
     .made = skinTree("lib/glarv_gt3/crc", "") + Tree{{"lib/glarv_gt3/crc/textures/paint.dds",
                                                       [] {
                                                           // Has to make the same change as flipByteIn in the
                                                           // damage below: the byte at 4000 / 2 = 2000 goes
                                                           // from 'p' (0x70) to '*' (0x2A). If one of the two
                                                           // is altered, the other must follow, or the trees
                                                           // differ.
                                                           std::string bytes = kRarPaint;
                                                           bytes[bytes.size() / 2] ^= 0x5A;
                                                           return bytes;
                                                       }()}},
     .damage = flipByteIn(kRarPaint)},
};

// Both RAR formats can share the table because its damage functions search for stored bytes or
// count from the end, and so don't depend on how the headers are laid out.
INSTANTIATE_TEST_SUITE_P(DamagedRar, ImportOutcome,
                         ::testing::Combine(::testing::ValuesIn(kDamagedRar),
                                            ::testing::Values(Format::Rar5Stored, Format::Rar4Stored)),
                         Named());

// Sets the kind of check an entry is written with. The name has to be exactly the item's name: a
// name that matches no entry leaves the archive as it would have been.
Rar5Change rar5Check(const std::string& name, fixtures::Rar5Entry::Check check) {
    return [name, check](std::vector<fixtures::Rar5Entry>& entries) {
        for (auto& entry : entries) {
            if (entry.name == name) entry.check = check;
        }
    };
}

// The entry `name` as a file copy of `of`.
Rar5Change rar5Copy(const std::string& name, const std::string& of) {
    // The entry keeps its own name and data and additionally names its source. The import is
    // expected to refuse such an entry as "not a regular file", even when the source is in the
    // same archive.
    return [name, of](std::vector<fixtures::Rar5Entry>& entries) {
        for (auto& entry : entries) {
            if (entry.name == name) entry.copyOf = of;
        }
    };
}

// The refused copy costs the import its `whole`, but not the skin. In the second case the copy is
// the only texture, and car.ini alone still makes the skin: the expected tree has no "textures/"
// folder, as nothing was written into one.
const std::vector<ImportCase> kDamagedRar5 = {
    {.what = "a file copy",
     .items = skinItems("") + std::vector{file("textures/copy.dds", "DDS body ")},
     .archiveName = "copy.rar",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = false,
     .lines = {"Error textures/copy.dds (not a regular file)", "Imported glarv_gt3/copy"},
     .made = skinTree("lib/glarv_gt3/copy", ""),
     .only = ImportCase::Only::Both,
     .rar5Change = rar5Copy("textures/copy.dds", "textures/body.dds")},
    {.what = "only a file copy",
     .items = {file("car.ini", "[car]"), file("textures/copy.dds", "[car]")},
     .archiveName = "copy.rar",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = false,
     .lines = {"Error textures/copy.dds (not a regular file)", "Imported glarv_gt3/copy"},
     .made = {{"lib/glarv_gt3/copy/", kFolder}, {"lib/glarv_gt3/copy/car.ini", "[car]"}},
     .only = ImportCase::Only::Both,
     .rar5Change = rar5Copy("textures/copy.dds", "car.ini")},
    {.what = "a wrong BLAKE2 hash, not seen",
     .items = skinItems(""),
     .archiveName = "hash.rar",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported glarv_gt3/hash"},
     .made = skinTree("lib/glarv_gt3/hash", ""),
     .only = ImportCase::Only::Both,
     .rar5Change = rar5Check("textures/body.dds", fixtures::Rar5Entry::Check::WrongBlake2)},
};

// These cases live on rar5Change, which writeArchive applies to RAR 5 entries alone; in another
// format the copies and the wrong hash wouldn't be there.
INSTANTIATE_TEST_SUITE_P(DamagedRar5, ImportOutcome,
                         ::testing::Combine(::testing::ValuesIn(kDamagedRar5), ::testing::Values(Format::Rar5Stored)),
                         Named());

// An archive imported again: a skin the car holds byte for byte, under its
// name or a "(n)" one, is not made twice. Anything else differing makes a new folder.
Tree changed(Tree tree, const std::string& path, const std::string& content) {
    // Both replaces and adds, and the reimport cases use it for both: a new content for "car.ini",
    // and a "readme.txt" the archive lacks. The tree is taken by value, so the caller's stays as
    // it is.
    tree[path] = content;
    return tree;
}

// Takes away one key. A path that isn't in the tree is no error and leaves the tree unchanged, so
// it must be spelled as skinTree spells it.
Tree without(Tree tree, const std::string& path) {
    tree.erase(path);
    return tree;
}

// The three files of skinItems(""), under another folder.
std::vector<ArchiveItem> sameSkinAt(const std::string& prefix) {
    // Differs from skinItems(prefix) in the bytes: sameSkinAt("pack/red/") gives
    // "pack/red/car.ini" holding just "[car] ". Two folders made this way hold equal skins, which
    // skinItems can't give for two different prefixes.
    std::vector<ArchiveItem> items = skinItems("");
    for (auto& item : items) item.name = prefix + item.name;
    return items;
}

// What counts as the same skin: the same set of files, names compared without regard to case,
// bytes compared exactly ("DDS bodY " is another file). Only "red" and its numbered forms are
// looked at, so equal bytes under "blue" or "red (x)" don't count. An import that finds its skin
// there is Imported and whole, though it made nothing. In the pack that holds one skin twice, the
// first is placed as "red (2)" and the second is then found under that name.
const std::vector<ImportCase> kReimports = {
    {.what = "the same skin",
     .items = skinItems(""),
     .archiveName = "red.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Already in the library glarv_gt3/red"},
     .before = skinTree("lib/glarv_gt3/red", "")},
    {.what = "the same skin under a numbered name",
     .items = skinItems(""),
     .archiveName = "red.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Already in the library glarv_gt3/red (3)"},
     .before = changed(skinTree("lib/glarv_gt3/red", ""), "lib/glarv_gt3/red/car.ini", "[car] mine") +
               skinTree("lib/glarv_gt3/red (3)", "")},
    {.what = "the same skin with names in other cases",
     .items = skinItems(""),
     .archiveName = "red.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Already in the library glarv_gt3/RED"},
     .before = {{"lib/glarv_gt3/RED/", kFolder},
                {"lib/glarv_gt3/RED/CAR.INI", "[car] "},
                {"lib/glarv_gt3/RED/Textures/", kFolder},
                {"lib/glarv_gt3/RED/Textures/Body.DDS", "DDS body "},
                {"lib/glarv_gt3/RED/Screen.JPG", "JPEG "}}},
    {.what = "one byte differs",
     .items = skinItems(""),
     .archiveName = "red.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported glarv_gt3/red (2)"},
     .made = skinTree("lib/glarv_gt3/red (2)", ""),
     .before = changed(skinTree("lib/glarv_gt3/red", ""), "lib/glarv_gt3/red/textures/body.dds", "DDS bodY ")},
    {.what = "a file more in the library",
     .items = skinItems(""),
     .archiveName = "red.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported glarv_gt3/red (2)"},
     .made = skinTree("lib/glarv_gt3/red (2)", ""),
     .before = changed(skinTree("lib/glarv_gt3/red", ""), "lib/glarv_gt3/red/readme.txt", "r")},
    {.what = "a file fewer in the library",
     .items = skinItems(""),
     .archiveName = "red.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported glarv_gt3/red (2)"},
     .made = skinTree("lib/glarv_gt3/red (2)", ""),
     .before = without(skinTree("lib/glarv_gt3/red", ""), "lib/glarv_gt3/red/screen.jpg")},
    {.what = "the same bytes under another name",
     .items = skinItems(""),
     .archiveName = "red.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported glarv_gt3/red"},
     .made = skinTree("lib/glarv_gt3/red", ""),
     .before = skinTree("lib/glarv_gt3/blue", "") + skinTree("lib/glarv_gt3/red (x)", "")},
    {.what = "a pack with one skin there",
     .items = skinItems("pack/red/") + skinItems("pack/blue/"),
     .archiveName = "pack.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Already in the library glarv_gt3/red", "Imported glarv_gt3/blue"},
     .made = skinTree("lib/glarv_gt3/blue", "pack/blue/"),
     .before = skinTree("lib/glarv_gt3/red", "pack/red/")},
    {.what = "a pack holding one skin twice, the numbered name first",
     .items = sameSkinAt("pack/red (2)/") + sameSkinAt("pack/red/"),
     .archiveName = "pack.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported glarv_gt3/red (2)", "Already in the library glarv_gt3/red (2)"},
     .made = skinTree("lib/glarv_gt3/red (2)", "")},
    {.what = "the same skin but for an entry refused",
     .items = skinItems("") + std::vector{file("textures/../x.dds", "x")},
     .archiveName = "red.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = false,
     .lines = {"Error textures/../x.dds (unsafe name)", "Already in the library glarv_gt3/red"},
     .before = skinTree("lib/glarv_gt3/red", "")},
};

INSTANTIATE_TEST_SUITE_P(Reimports, ImportOutcome,
                         ::testing::Combine(::testing::ValuesIn(kReimports),
                                            ::testing::Values(Format::ZipDeflated, Format::Rar5Stored)),
                         Named());

// --- Temporary folders a stopped import left ----------------------------------

// The name makeTemporaryFolder gives, with another process's id in it.
std::string temporaryNameOf(std::uint64_t process) {
    // Makes a real folder in a scratch tree just to borrow its name, so the tests follow the
    // platform's naming and not a copy of it. What is returned is a name; the caller creates the
    // folder where it needs it.
    testsupport::TempTree scratch;
    std::string path;
    if (platform::failed(platform::makeTemporaryFolder(scratch.root().string(), path)))
        throw std::runtime_error("no temporary folder");
    std::string name = fs::path(path).filename().string();
    // The process id stands between "glarvimp-", which is 9 characters long, and the next "-".
    // With id 77, "glarvimp-1234-x" becomes "glarvimp-77-x", and the part behind the id stays.
    const auto digits = name.find("glarvimp-") + 9;
    name.replace(digits, name.find('-', digits) - digits, std::to_string(process));
    return name;
}

struct LeftoverCase {
    const char* what;
    // In the library before the import. "<ended>" and "<running>" in a path
    // stand for a temporary folder's name of a process that ended and of this
    // one; content "-> <path>" is a symbolic link to that path of the tree.
    Tree leftover;
    bool removed;  // the import removes all of `leftover`, or leaves all of it
    Tree outside;  // stays in any case
    // Set for cases that need symbolic links, which are left out on Windows, where making one
    // usually takes a special right.
    bool links = false;
};

// Removal is all or nothing. One thing that an import doesn't write, such as a folder "notes", a
// folder inside textures or a link, keeps the whole leftover, its car.ini included. The name has
// to fit as a whole too: the same name with an "x" behind it isn't taken for one of ours.
const std::vector<LeftoverCase> kLeftovers = {
    {"an ended import's files and textures",
     {{"lib/glarv_gt3/<ended>/", kFolder},
      {"lib/glarv_gt3/<ended>/car.ini", "c"},
      {"lib/glarv_gt3/<ended>/screen.jpg", "s"},
      {"lib/glarv_gt3/<ended>/textures/", kFolder},
      {"lib/glarv_gt3/<ended>/textures/body.dds", "b"}},
     true,
     {}},
    {"an ended import's empty folder", {{"lib/glarv_gt3/<ended>/", kFolder}}, true, {}},
    {"the folder of an import still running",
     {{"lib/glarv_gt3/<running>/", kFolder},
      {"lib/glarv_gt3/<running>/car.ini", "c"},
      {"lib/glarv_gt3/<running>/textures/", kFolder},
      {"lib/glarv_gt3/<running>/textures/a.dds", "a"}},
     false,
     {}},
    {"a folder that isn't textures",
     {{"lib/glarv_gt3/<ended>/", kFolder},
      {"lib/glarv_gt3/<ended>/car.ini", "c"},
      {"lib/glarv_gt3/<ended>/notes/", kFolder}},
     false,
     {}},
    {"a folder inside textures",
     {{"lib/glarv_gt3/<ended>/", kFolder},
      {"lib/glarv_gt3/<ended>/textures/", kFolder},
      {"lib/glarv_gt3/<ended>/textures/a.dds", "a"},
      {"lib/glarv_gt3/<ended>/textures/old/", kFolder}},
     false,
     {}},
    {"a name only like ours",
     {{"lib/glarv_gt3/<ended>x/", kFolder}, {"lib/glarv_gt3/<ended>x/car.ini", "c"}},
     false,
     {}},
    {"textures a link to a folder",
     {{"lib/glarv_gt3/<ended>/", kFolder},
      {"lib/glarv_gt3/<ended>/car.ini", "c"},
      {"lib/glarv_gt3/<ended>/textures", "-> mine"}},
     false,
     {{"mine/", kFolder}, {"mine/a.dds", "mine"}},
     true},
    {"a file that is a link",
     {{"lib/glarv_gt3/<ended>/", kFolder},
      {"lib/glarv_gt3/<ended>/textures/", kFolder},
      {"lib/glarv_gt3/<ended>/textures/a.dds", "-> mine.txt"}},
     false,
     {{"mine.txt", "mine"}},
     true},
};

// An import into a car folder first removes the temporary folders of imports
// that ended without finishing (killed, crashed) an hour ago and more, and
// hold only what an import writes; nothing else, and nothing through a link.
TEST(ImportLeftovers, AreRemovedWhenTheirProcessEndedAndHoldOnlyWhatAnImportWrites) {
    const std::string ended = temporaryNameOf(testsupport::endedProcessId());
    // Made by this very process, so the name carries an id that is running. The block ends the
    // scratch tree's life and keeps just the name, which the cases then use inside their own
    // library.
    std::string running;
    {
        testsupport::TempTree scratch;
        ASSERT_EQ(platform::makeTemporaryFolder(scratch.root().string(), running), std::error_code());
        running = fs::path(running).filename().string();
    }
    // Puts the real names in place of the tokens. The path is taken by value, so the table isn't
    // touched, and each token is replaced once per path.
    const auto named = [&](std::string path) {
        for (const auto& [token, name] :
             {std::pair<std::string, std::string>{"<ended>", ended}, {"<running>", running}}) {
            if (const auto at = path.find(token); at != std::string::npos) path.replace(at, token.size(), name);
        }
        return path;
    };
    for (const auto& c : kLeftovers) {
        SCOPED_TRACE(c.what);
        // One test runs over all the cases, so a case that can't run here is passed over with
        // `continue`; GTEST_SKIP would end the test and drop the ones after it.
        if (c.links && testsupport::kWindows) continue;
        testsupport::TempTree tree;
        // `before` holds what must remain in any case. The leftover is kept apart because it is
        // expected afterwards or not, depending on the case, and its links are noted as "link",
        // the way treeOf reports them.
        Tree before = kLibrary + c.outside, leftover;
        for (const auto& [path, content] : c.leftover)
            leftover[named(path)] = content.starts_with("-> ") ? "link" : content;
        // A map goes through its paths in sorted order, and a folder's path is the beginning of
        // the paths inside it, so the folder exists before a link is made in it. The link's target
        // may come later ("mine/" sorts after "lib/"): a symbolic link may point to something that
        // isn't there yet.
        for (const auto& [path, content] : before + c.leftover) {
            const fs::path at = tree.root() / fromU8(named(path));
            if (content == kFolder) fs::create_directories(at);
            else if (content.starts_with("-> ")) fs::create_symlink(tree.root() / content.substr(3), at);
            else tree.file(u8(fromU8(named(path))), content);
        }
        // Has to come after the tree is written, since writing sets fresh times. Two hours lie
        // beyond the hour an import waits, so what decides in these cases is the process id and
        // the contents, not the age.
        testsupport::makeOld(tree / "lib/glarv_gt3", std::chrono::hours(2));
        const auto archive = tree.folder("downloads") / "red.zip";
        writeArchive(archive, Format::ZipStored, skinItems(""));
        Lines lines;
        const auto result = core::importArchive(archive.string(), (tree / "lib").string(), "glarv_gt3",
                                                [&](const std::string& line) { lines.push_back(line); });
        EXPECT_EQ(lines, Lines{withSeparator("Imported glarv_gt3/red")});
        EXPECT_EQ(result.status, Status::Imported);
        EXPECT_TRUE(result.whole);
        // The new skin is there in each case, whether the leftover went or stayed: something that
        // can't be cleaned up is no error and gives no line.
        Tree expected = before + skinTree("lib/glarv_gt3/red", "") + (c.removed ? Tree{} : leftover);
        expected["downloads/"] = kFolder;
        Tree after = treeOf(tree.root());
        // The archive is dropped from the comparison and its folder kept, so something else
        // written into "downloads" would still show.
        after.erase("downloads/red.zip");
        EXPECT_EQ(after, expected);
    }
}

// A temporary folder of an ended process id may still be filling: an import
// in another process namespace (a container, a sandbox) or on another machine
// sharing the library has an id that means nothing here. Removed only when
// no one holds its lock file's lock and nothing in it changed for an hour.
struct LeftoverHold {
    const char* what;
    // Held means that someone holds the lock while the import runs, Free that the lock file is
    // there but no one holds it, None that there is no such file.
    enum class Lock { Held, Free, None } lock;
    // How long nothing in the folder has changed. With 0 the times stay as the test wrote them,
    // that is, just now.
    int minutesOld;
    bool removed;
};

// The pairs lie on both sides of the hour: with a free lock, 50 minutes keep the folder and 70 let
// it go. A held lock keeps it at whatever age, shown with 600 minutes, and a missing lock file
// doesn't shorten the wait.
const std::vector<LeftoverHold> kLeftoverHolds = {
    {"locked, unchanged for hours", LeftoverHold::Lock::Held, 600, false},
    {"locked, changed just now", LeftoverHold::Lock::Held, 0, false},
    {"lock free, changed just now", LeftoverHold::Lock::Free, 0, false},
    {"lock free, changed 50 minutes ago", LeftoverHold::Lock::Free, 50, false},
    {"lock free, unchanged for 70 minutes", LeftoverHold::Lock::Free, 70, true},
    {"no lock file, changed 50 minutes ago", LeftoverHold::Lock::None, 50, false},
    {"no lock file, unchanged for hours", LeftoverHold::Lock::None, 600, true},
};

TEST(ImportLeftovers, AreRemovedOnlyWhenUnlockedAndUnchangedForAnHour) {
    // The id of a process that has ended is used for all the cases, so the id never speaks for
    // keeping the folder, and the lock and the age are what decide.
    const std::string ended = temporaryNameOf(testsupport::endedProcessId());
    const std::string lockName(platform::kTemporaryFolderLockName);
    for (const auto& c : kLeftoverHolds) {
        SCOPED_TRACE(c.what);
        testsupport::TempTree tree;
        const std::string at = "lib/glarv_gt3/" + ended;
        Tree leftover = {{at + "/", kFolder},
                         {at + "/car.ini", "c"},
                         {at + "/textures/", kFolder},
                         {at + "/textures/body.dds", "b"}};
        for (const auto& [path, content] : kLibrary + leftover) {
            if (content == kFolder) fs::create_directories(tree / path);
            else tree.file(path, content);
        }
        // Declared inside the loop and outside the `if`, so that a lock taken here is held through
        // the import and let go at the end of this case, before the next one begins.
        platform::TemporaryFolderLocks elsewhere;
        if (c.lock == LeftoverHold::Lock::Held) {
            ASSERT_EQ(elsewhere.lock((tree / at).string()), std::error_code());
        }
        if (c.lock == LeftoverHold::Lock::Free) tree.file(at + "/" + lockName, "");
        // The lock file is part of what must be found again if the folder stays. It is empty both
        // when lock() made it and when the test wrote it, so one expectation serves both.
        if (c.lock != LeftoverHold::Lock::None) leftover[at + "/" + lockName] = "";
        // The last change to the folder before the import. Locking or writing the lock file after
        // it would give a fresh time, and the folder would count as changed just now.
        if (c.minutesOld > 0) testsupport::makeOld(tree / at, std::chrono::minutes(c.minutesOld));

        const auto archive = tree.folder("downloads") / "red.zip";
        writeArchive(archive, Format::ZipStored, skinItems(""));
        Lines lines;
        const auto result = core::importArchive(archive.string(), (tree / "lib").string(), "glarv_gt3",
                                                [&](const std::string& line) { lines.push_back(line); });
        EXPECT_EQ(lines, Lines{withSeparator("Imported glarv_gt3/red")});
        EXPECT_TRUE(result.whole);
        Tree expected = kLibrary + skinTree("lib/glarv_gt3/red", "") + (c.removed ? Tree{} : leftover);
        expected["downloads/"] = kFolder;
        Tree after = treeOf(tree.root());
        after.erase("downloads/red.zip");
        EXPECT_EQ(after, expected);
    }
}

// --- Imports that meet in one car folder ----------------------------------------

// The platform's changes, and something done once at a chosen moment: after
// the last file of the archive is closed (every skin's temporary folder made
// and locked, none placed yet), or just before the first rename into place
// (after that skin's look at the car folder).
class MeetingFiles : public core::ImportFiles {
public:
    // The two moments test different guards. After the last file is closed, temporary folders can
    // be looked at and tampered with while they wait. Just before a rename, the import has already
    // chosen a name, and what appears now can make that choice out of date.
    enum class When { AfterLastFile, BeforeFirstRename };
    // `files` is how many closed files to wait for, 3 for each skin of skinItems. It plays no part
    // with BeforeFirstRename, where the tests pass 0.
    MeetingFiles(When when, std::size_t files, std::function<void()> meanwhile)
        : when_(when), files_(files), meanwhile_(std::move(meanwhile)) {}

    std::vector<std::string> created;  // every file made, in order

    std::error_code createFile(platform::File& file, const std::string& path) override {
        // Noted before the file is made, with its path inside the temporary folder. After the skin
        // is renamed into place these paths no longer lead to its files, so they are of use up to
        // then.
        created.push_back(path);
        return ImportFiles::createFile(file, path);
    }
    std::error_code close(platform::File& file) override {
        // The real close comes first, so that when the callback runs the last file is finished on
        // disk and can be removed or resized. The count goes up for this moment alone, and the
        // result of the close is returned whatever the callback did.
        const auto err = ImportFiles::close(file);
        if (when_ == When::AfterLastFile && ++closed_ == files_) once();
        return err;
    }
    std::error_code renameFolder(const std::string& from, const std::string& to) override {
        // Runs before the real rename and after the import has looked at the car folder. What the
        // callback places is thus unknown to the import until its rename meets it or it looks
        // again.
        if (when_ == When::BeforeFirstRename) once();
        return ImportFiles::renameFolder(from, to);
    }

private:
    void once() {
        // Renames come once per skin and more often when a name turns out to be taken, but the
        // callback must run a single time. The flag is set before the call, so a callback that led
        // back here wouldn't start itself again.
        if (done_) return;
        done_ = true;
        meanwhile_();
    }
    When when_;
    std::size_t files_, closed_ = 0;
    std::function<void()> meanwhile_;
    bool done_ = false;
};

// The same, its temporary folders named with the id of `process`, as an
// import in another process namespace names them.
class ElsewhereFiles : public MeetingFiles {
public:
    // Fixed to the moment after the last file: that is when the folders with the foreign id are
    // all there, waiting to be placed.
    ElsewhereFiles(std::uint64_t process, std::size_t files, std::function<void()> meanwhile)
        : MeetingFiles(When::AfterLastFile, files, std::move(meanwhile)), process_(process) {}

    std::error_code makeTemporaryFolder(const std::string& parent, std::string& path) override {
        // A real temporary folder is made first and then renamed, so that its name has the
        // platform's form with nothing but the id exchanged. An error of either step goes back to
        // the import as if making the folder had failed.
        if (const auto err = ImportFiles::makeTemporaryFolder(parent, path)) return err;
        std::string name = fs::path(path).filename().string();
        const auto digits = name.find("glarvimp-") + 9;
        name.replace(digits, name.find('-', digits) - digits, std::to_string(process_));
        const std::string renamed = platform::join(parent, name);
        // The variant that doesn't replace: should a folder of that name exist, this reports it
        // and leaves the other folder as it is.
        if (const auto err = platform::renameFolderNoReplace(path, renamed)) return err;
        // The import goes on with the path it gets back here. Left at the old name, it would write
        // into a folder that is gone.
        path = renamed;
        return {};
    }

private:
    std::uint64_t process_;
};

class ImportsMeeting : public ::testing::Test {
protected:
    testsupport::TempTree tree;
    // Initialised from `tree`, so it has to be declared after it: members are set up in the order
    // of their declaration.
    fs::path lib = tree.root() / "lib";

    void SetUp() override {
        for (const auto& [path, content] : kLibrary) {
            if (content == kFolder) fs::create_directories(tree / path);
            else tree.file(path, content);
        }
        tree.folder("downloads");
    }

    fs::path archiveOf(const std::string& name, const std::vector<ArchiveItem>& items) {
        const auto archive = tree / "downloads" / name;
        // The format makes no difference to these tests, which are about folders in the library,
        // so one serves for all.
        writeArchive(archive, Format::ZipDeflated, items);
        return archive;
    }

    // An import as these tests need it: always into glarv_gt3 and with default limits. Without
    // `files` it runs with no hook, which is how the second import inside a callback is started.
    core::ImportResult import(const fs::path& archive, Lines& lines, core::ImportFiles* files = nullptr) {
        core::ImportControl control;
        control.files = files;
        return core::importArchive(
            archive.string(), lib.string(), "glarv_gt3", [&](const std::string& line) { lines.push_back(line); }, {},
            control);
    }

    // The library's tree, the archives left out.
    Tree library() {
        // The tree is taken from its root and the downloads are removed by their path, so
        // something written beside the library would still be part of the comparison.
        Tree after = treeOf(tree.root());
        std::erase_if(after, [](const auto& entry) { return entry.first.starts_with("downloads"); });
        return after;
    }
};

Lines withSeparators(const Lines& lines) {
    Lines converted;
    for (const auto& line : lines) converted.push_back(withSeparator(line));
    return converted;
}

// Another import whose process id means nothing here (another process
// namespace, another machine) starts while this one's skins wait to be placed,
// their folders unchanged for hours: their locks keep them, and both imports
// make all their skins whole.
TEST_F(ImportsMeeting, AnImportStartingMeanwhileLeavesTheLockedFoldersOfAnother) {
    const auto pack = archiveOf("pack.zip", skinItems("pack/red/") + skinItems("pack/blue/"));
    const auto other = archiveOf("other.zip", skinItems("other/green/"));
    const std::uint64_t ended = testsupport::endedProcessId();
    Lines otherLines;
    std::vector<std::string> temporary;
    // Two skins of three files make 6, so the callback runs when both skins are complete in their
    // temporary folders and neither is in its place.
    ElsewhereFiles elsewhere(ended, 6, [&] {
        for (const auto& item : fs::directory_iterator(lib / "glarv_gt3")) {
            std::uint64_t process = 0;
            const std::string name = item.path().filename().string();
            if (!platform::isTemporaryFolderName(name, process)) continue;
            // Makes sure that the disguise worked. With this process's own id the other import
            // would leave the folders alone because their process runs, and the lock wouldn't be
            // tested.
            EXPECT_EQ(process, ended);
            temporary.push_back(name);
            // With an ended process and three hours without a change, the folders fit both other
            // conditions for removal. What is left to protect them is the lock that the outer
            // import holds.
            testsupport::makeOld(item.path(), std::chrono::hours(3));
        }
        // Inside a lambda this returns from the lambda and not from the test. The inner import is
        // then not started and the checks after the outer one fail as well.
        ASSERT_EQ(temporary.size(), 2u);
        (void)import(other, otherLines);
        // Checked right after the inner import, while the outer one still has to place its skins.
        // A folder that went is thus named here, before it shows as a failed import further down.
        for (const auto& name : temporary) EXPECT_TRUE(fs::exists(lib / "glarv_gt3" / name)) << name << " went";
    });

    Lines lines;
    const auto result = import(pack, lines, &elsewhere);
    EXPECT_EQ(otherLines, withSeparators({"Imported glarv_gt3/green"}));
    EXPECT_EQ(lines, withSeparators({"Imported glarv_gt3/red", "Imported glarv_gt3/blue"}));
    EXPECT_TRUE(result.whole);
    // All three skins are whole and no temporary folder is left: the outer import's were renamed
    // into place, and the inner one's too.
    EXPECT_EQ(library(), kLibrary + skinTree("lib/glarv_gt3/red", "pack/red/") +
                             skinTree("lib/glarv_gt3/blue", "pack/blue/") +
                             skinTree("lib/glarv_gt3/green", "other/green/"));
}

// A skin is compared with the car's folders of its name as they are when it is
// placed: what another import placed meanwhile counts, found as a skin already
// there is found, or numbered past.
struct MeetingCase {
    // A case is played in four steps: `before` is in the library, the import looks at it,
    // `meanwhile` appears just before its first rename, and the import finishes with `lines` and
    // `made`.
    const char* what;
    Tree before;     // in the library besides kLibrary
    Tree meanwhile;  // placed by another just before this import's first rename
    Lines lines;
    Tree made;  // what this import adds
};

// A prefix "theirs/" gives other bytes than "pack/red/", so it stands for another skin of the same
// name. In the second case the import chose "red", finds it taken by that one and goes on to "red
// (2)". In the third it had passed "red" and chose "red (2)", which then appears with its own
// bytes, so the skin counts as already there and "red (3)" isn't made.
const std::vector<MeetingCase> kMeetings = {
    {"the same skin placed meanwhile",
     {},
     skinTree("lib/glarv_gt3/red", "pack/red/") + skinTree("lib/glarv_gt3/blue", "pack/blue/"),
     {"Already in the library glarv_gt3/red", "Already in the library glarv_gt3/blue"},
     {}},
    {"another skin of that name placed meanwhile",
     {},
     skinTree("lib/glarv_gt3/red", "theirs/"),
     {"Imported glarv_gt3/red (2)", "Imported glarv_gt3/blue"},
     skinTree("lib/glarv_gt3/red (2)", "pack/red/") + skinTree("lib/glarv_gt3/blue", "pack/blue/")},
    {"the same skin placed meanwhile under the next number",
     skinTree("lib/glarv_gt3/red", "theirs/"),
     skinTree("lib/glarv_gt3/red (2)", "pack/red/"),
     {"Already in the library glarv_gt3/red (2)", "Imported glarv_gt3/blue"},
     skinTree("lib/glarv_gt3/blue", "pack/blue/")},
    {"the second skin of the pack placed meanwhile",
     {},
     skinTree("lib/glarv_gt3/blue", "pack/blue/"),
     {"Imported glarv_gt3/red", "Already in the library glarv_gt3/blue"},
     skinTree("lib/glarv_gt3/red", "pack/red/")},
};

TEST_F(ImportsMeeting, ASkinMeetsWhatIsInTheCarFolderWhenItIsPlaced) {
    const auto pack = archiveOf("pack.zip", skinItems("pack/red/") + skinItems("pack/blue/"));
    for (const auto& c : kMeetings) {
        SCOPED_TRACE(c.what);
        // The tree is shared by the cases of this test, so the car folder is cleared and filled
        // again from kLibrary. The archive lies outside it and is written once.
        fs::remove_all(lib / "glarv_gt3");
        for (const auto& [path, content] : kLibrary + c.before) {
            if (content == kFolder) fs::create_directories(tree / path);
            else tree.file(path, content);
        }
        // Made anew for each case, since the callback of one object runs a single time.
        MeetingFiles files(MeetingFiles::When::BeforeFirstRename, 0, [&] {
            for (const auto& [path, content] : c.meanwhile) {
                if (content == kFolder) fs::create_directories(tree / path);
                else tree.file(path, content);
            }
        });
        Lines lines;
        const auto result = import(pack, lines, &files);
        EXPECT_EQ(lines, withSeparators(c.lines));
        EXPECT_TRUE(result.whole);
        // What the other placed has to be there unchanged: a skin that is in the way is neither
        // replaced nor merged with.
        EXPECT_EQ(library(), kLibrary + c.before + c.meanwhile + c.made);
    }
}

// The same pack imported twice at once (two drops, a drop and a terminal):
// the second places every skin after the first looked at the car folder for
// its first skin and before it renamed it; the first then finds each already
// there. Each skin is made once.
TEST_F(ImportsMeeting, TheSamePackTwiceAtOnceMakesEachSkinOnce) {
    const auto pack =
        archiveOf("pack.zip", skinItems("pack/red/") + skinItems("pack/blue/") + skinItems("pack/green/"));
    Lines secondLines;
    // The second import runs to its end inside the first one's call, so the two interleave the
    // same way on each run and no threads are needed. It gets no hook of its own, so it doesn't
    // start a third.
    MeetingFiles files(MeetingFiles::When::BeforeFirstRename, 0, [&] { (void)import(pack, secondLines); });
    Lines lines;
    const auto result = import(pack, lines, &files);
    EXPECT_EQ(secondLines,
              withSeparators({"Imported glarv_gt3/red", "Imported glarv_gt3/blue", "Imported glarv_gt3/green"}));
    EXPECT_EQ(lines, withSeparators({"Already in the library glarv_gt3/red", "Already in the library glarv_gt3/blue",
                                     "Already in the library glarv_gt3/green"}));
    EXPECT_EQ(result.status, Status::Imported);
    EXPECT_TRUE(result.whole);
    // Status and `whole` tell that the library holds the whole pack, and this tells that the first
    // import added nothing to it. The second one made all three skins.
    EXPECT_TRUE(result.made.empty());
    EXPECT_EQ(library(), kLibrary + skinTree("lib/glarv_gt3/red", "pack/red/") +
                             skinTree("lib/glarv_gt3/blue", "pack/blue/") +
                             skinTree("lib/glarv_gt3/green", "pack/green/"));
}

// A skin whose files aren't all there as written when its turn to be placed
// comes (another program, or a clean-up that took its folder for a leftover)
// is never placed: its line says so, and nothing of it stays.
struct ChangedMeanwhile {
    const char* what;
    std::function<void(const std::vector<std::string>& created)> change;  // given the files made, in order
};

// The indexes follow the archive's order: 0 is car.ini, 1 the texture, 2 the picture. Cutting
// "JPEG " from 5 bytes to 2 and adding "more" to the 6 bytes of "[car] " cover a file that is
// there with the wrong length, in both directions. at() throws if fewer files were made than
// expected.
const std::vector<ChangedMeanwhile> kChangedMeanwhile = {
    {"a file removed", [](const auto& created) { fs::remove(created.at(0)); }},
    {"a texture removed", [](const auto& created) { fs::remove(created.at(1)); }},
    {"a file cut short", [](const auto& created) { fs::resize_file(created.at(2), 2); }},
    {"a file grown", [](const auto& created) { std::ofstream(created.at(0), std::ios::app) << "more"; }},
};

TEST_F(ImportsMeeting, ASkinWhoseFilesChangedMeanwhileIsNotPlaced) {
    const auto red = archiveOf("red.zip", skinItems(""));
    for (const auto& c : kChangedMeanwhile) {
        SCOPED_TRACE(c.what);
        // The callback is an argument of the very object whose list it reads. The pointer is
        // captured by reference and set after the object exists, and before the import that runs
        // the callback.
        MeetingFiles* seen = nullptr;
        MeetingFiles files(MeetingFiles::When::AfterLastFile, 3, [&] { c.change(seen->created); });
        seen = &files;
        Lines lines;
        const auto result = import(red, lines, &files);
        // The line names both the archive and the skin. The skin lies at the archive's root, so it
        // is called "red" after the file.
        EXPECT_EQ(lines, Lines{"Error red.zip (red not placed, a file of it was removed or changed meanwhile)"});
        EXPECT_EQ(result.status, Status::Failed);
        EXPECT_FALSE(result.whole);
        // Equal to the library at the start, which also means that the changed skin's temporary
        // folder is gone and the next case starts clean.
        EXPECT_EQ(library(), kLibrary);
    }
}

// --- Hostile names ------------------------------------------------------------

// Names with control characters print fake lines and drive the terminal when
// shown raw, and Windows refuses them: refused, and shown escaped. A name the
// file system can't take is its own entry's error.
const std::string kLongName = "textures/" + std::string(300, 'a') + ".dds";

const std::vector<ImportCase> kHostileNames = {
    {.what = "control characters in entry names",
     .items = skinItems("") + std::vector{file("textures/\x1b]0;owned\x07.dds", "t"),
                                          file("fake\nImported glarv_gt3.ini", "f"), file("del\x7f.ini", "d"),
                                          file("cr\r.ini", "r")},
     .archiveName = "ctrl.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = false,
     .lines = {"Error textures/\\x1b]0;owned\\x07.dds (unsafe name)",
               "Error fake\\x0aImported glarv_gt3.ini (unsafe name)", "Error del\\x7f.ini (unsafe name)",
               "Error cr\\x0d.ini (unsafe name)", "Imported glarv_gt3/ctrl"},
     .made = skinTree("lib/glarv_gt3/ctrl", "")},
    {.what = "control characters in skin folder names",
     .items = skinItems("pack/red\x1b[2J/") + skinItems("pack/blue/") + skinItems("pack/gr\teen/"),
     .archiveName = "pack.zip",
     .car = "rally_hatch",
     .status = Status::Imported,
     .whole = false,
     .lines = {"Error pack/red\\x1b[2J/ (unsafe name)", "Error pack/gr\\x09een/ (unsafe name)",
               "Imported rally_hatch/blue"},
     .made = skinTree("lib/rally_hatch/blue", "pack/blue/")},
    // Apart: libarchive's zip writer on Windows crashes on a name outside the
    // ANSI code page, as U+0080-U+009F are.
    {.what = "C1 controls in names",
     .items = skinItems("pack/red/") +
              std::vector{file("pack/red/textures/\xc2\x9b"
                               "2J.dds",
                               "c")} +
              skinItems("pack/gr\xc2\x85"
                        "een/"),
     .archiveName = "pack.zip",
     .car = "rally_hatch",
     .status = Status::Imported,
     .whole = false,
     .lines = {"Error pack/gr\\u0085een/ (unsafe name)", "Error pack/red/textures/\\u009b2J.dds (unsafe name)",
               "Imported rally_hatch/red"},
     .made = skinTree("lib/rally_hatch/red", "pack/red/"),
     .only = ImportCase::Only::Posix},
    {.what = "an archive named with an escape sequence",
     .items = skinItems(""),
     .archiveName = "red\x1b[2J.zip",
     .car = "glarv_gt3",
     .status = Status::Failed,
     .whole = false,
     .lines = {"Error red\\x1b[2J.zip (unsafe name)"},
     .only = ImportCase::Only::Posix},
    {.what = "an archive named with a C1 control",
     .items = skinItems("wrap/"),
     .archiveName = "red\xc2\x9b.zip",
     .car = "glarv_gt3",
     .status = Status::Failed,
     .whole = false,
     .lines = {"Error red\\u009b.zip (unsafe name)"},
     .only = ImportCase::Only::Posix},
    {.what = "an archive named with a backslash before an escape",
     .items = {file("readme.txt", "r")},
     .archiveName = "a\\x1b\\\x1b.zip",
     .car = "glarv_gt3",
     .status = Status::NoSkin,
     .whole = false,
     .lines = {"No skin in a\\x5cx1b\\\\x1b.zip"},
     .only = ImportCase::Only::Posix},
    // Format characters and separators show a name as another in the skin
    // list ("bidi\u202eexe" reads as "bidiexe" turned around) or break it:
    // refused as control characters are, each kind of them.
    {.what = "format characters and separators in skin folder names",
     .items = skinItems("pack/\xe2\x80\xae"
                        "der/") +
              skinItems("pack/\xe2\x81\xa6"
                        "blue/") +
              std::vector{file("pack/\xe2\x80\xae"
                               "der/textures/BODY.dds",
                               "again")} +
              skinItems("pack/gr\xe2\x80\x8b"
                        "een/") +
              skinItems("pack/a\xe2\x80\xa8"
                        "b/") +
              skinItems("pack/red/") +
              skinItems("pack/c\xe2\x80\xa9"
                        "d/") +
              skinItems("pack/tag\xf3\xa0\x80\x81/") + skinItems("pack/soft\xc2\xad/"),
     .archiveName = "pack.zip",
     .car = "rally_hatch",
     .status = Status::Imported,
     .whole = false,
     .lines = {"Error pack/\\u202eder/ (unsafe name)", "Error pack/\\u2066blue/ (unsafe name)",
               "Error pack/gr\\u200been/ (unsafe name)", "Error pack/a\\u2028b/ (unsafe name)",
               "Error pack/c\\u2029d/ (unsafe name)", "Error pack/tag\\udb40\\udc01/ (unsafe name)",
               "Error pack/soft\\u00ad/ (unsafe name)", "Imported rally_hatch/red"},
     .made = skinTree("lib/rally_hatch/red", "pack/red/"),
     .only = ImportCase::Only::Posix},
    {.what = "format characters and separators in file names",
     .items = skinItems("") + std::vector{file("textures/a\xd8\x9c"
                                               "b.dds",
                                               "m"),
                                          file("soft\xc2\xad.ini", "s"),
                                          file("fake\xe2\x80\xa8"
                                               "Imported x.ini",
                                               "f"),
                                          file("\xef\xbb\xbf"
                                               "bom.ini",
                                               "b"),
                                          file("textures/tag\xf3\xa0\x81\xa5.dds", "t"),
                                          file("textures/j\xe2\x80\x8d.dds", "j")},
     .archiveName = "fmt.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = false,
     .lines = {"Error textures/a\\u061cb.dds (unsafe name)", "Error soft\\u00ad.ini (unsafe name)",
               "Error fake\\u2028Imported x.ini (unsafe name)", "Error \\ufeffbom.ini (unsafe name)",
               "Error textures/tag\\udb40\\udc65.dds (unsafe name)", "Error textures/j\\u200d.dds (unsafe name)",
               "Imported glarv_gt3/fmt"},
     .made = skinTree("lib/glarv_gt3/fmt", ""),
     .only = ImportCase::Only::Posix},
    {.what = "an archive named with a bidirectional override",
     .items = skinItems(""),
     .archiveName = "bidi\xe2\x80\xae"
                    "piz.exe.zip",
     .car = "glarv_gt3",
     .status = Status::Failed,
     .whole = false,
     .lines = {"Error bidi\\u202epiz.exe.zip (unsafe name)"},
     .only = ImportCase::Only::Posix},
    {.what = "an archive named with a line separator",
     .items = skinItems("wrap/"),
     .archiveName = "red\xe2\x80\xa8"
                    "Imported x.zip",
     .car = "glarv_gt3",
     .status = Status::Failed,
     .whole = false,
     .lines = {"Error red\\u2028Imported x.zip (unsafe name)"},
     .only = ImportCase::Only::Posix},
    // A file name of bytes that are no text (POSIX holds any bytes; Windows
    // names are text): a skin named after it is refused as a name inside an
    // archive is; the skins of a pack don't take its name.
    {.what = "an archive whose file name is no text",
     .items = skinItems(""),
     .archiveName = "red\xff\xfe.zip",
     .car = "glarv_gt3",
     .status = Status::Failed,
     .whole = false,
     .lines = {"Error red\\xff\\xfe.zip (name not representable)"},
     .only = ImportCase::Only::Posix},
    {.what = "a pack in an archive whose file name is no text",
     .items = skinItems("pack/a/") + skinItems("pack/b/"),
     .archiveName = "pack\xff.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported glarv_gt3/a", "Imported glarv_gt3/b"},
     .made = skinTree("lib/glarv_gt3/a", "pack/a/") + skinTree("lib/glarv_gt3/b", "pack/b/"),
     .only = ImportCase::Only::Posix},
    {.what = "a name too long for the file system",
     .items = skinItems("") + std::vector{file(kLongName, "long")},
     .archiveName = "long.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = false,
     .lines = {"Error " + kLongName + " (name too long)", "Imported glarv_gt3/long"},
     .made = skinTree("lib/glarv_gt3/long", "")},
    // Refused where it is placed: the line names that skin, not the archive.
    {.what = "a skin folder's name too long for the file system",
     .items = skinItems("pack/" + std::string(300, 'f') + "/") + skinItems("pack/blue/"),
     .archiveName = "pack.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = false,
     .lines = {"Error " + std::string(300, 'f') + " (name too long)", "Imported glarv_gt3/blue"},
     .made = skinTree("lib/glarv_gt3/blue", "pack/blue/"),
     .only = ImportCase::Only::Posix},
};

// The archive's own name matters where a skin would be named after it: "red\xff\xfe.zip" fails
// with a skin at its root, while a pack in "pack\xff.zip" imports whole, as its skins have folder
// names. The 300-character names go over the 255 that common file systems allow for one part of a
// path, and the error stays with that one entry or skin.
INSTANTIATE_TEST_SUITE_P(HostileNames, ImportOutcome,
                         ::testing::Combine(::testing::ValuesIn(kHostileNames),
                                            ::testing::Values(Format::ZipStored, Format::ZipDeflated, Format::SevenZip,
                                                              Format::Rar5Stored)),
                         Named());

// Names that are no text: invalid UTF-8 and a UTF-8 surrogate in zip and RAR5
// names, an unpaired UTF-16 surrogate in a 7z name. libarchive's writer writes none into a zip: written with
// placeholders of the same length, then replaced in the bytes (zip names
// carry no checksum).
std::function<void(std::string&)> replaced(std::vector<std::pair<std::string, std::string>> pairs) {
    // Each replacement must have the length of its placeholder, since bytes are overwritten and no
    // length field is adjusted: "#~" becomes 2 bytes, "%%%" becomes 3. A placeholder has to be a
    // text that occurs in names alone. All its occurrences are changed, because a zip holds each
    // name twice, in the local header and in the central directory.
    return [pairs](std::string& bytes) {
        for (const auto& [placeholder, raw] : pairs) {
            int found = 0;
            for (auto at = bytes.find(placeholder); at != std::string::npos;
                 at = bytes.find(placeholder, at + 1), ++found)
                bytes.replace(at, raw.size(), raw);
            // Without this a placeholder that the writer changed or dropped would leave a harmless
            // archive, and the case would fail far from the cause.
            if (found == 0) throw std::runtime_error("no placeholder " + placeholder);
        }
        // Names flagged as UTF-8 (the writer flags only names beyond ASCII).
        for (auto at = bytes.find("PK\x03\x04"); at != std::string::npos; at = bytes.find("PK\x03\x04", at + 4))
            bytes[at + 7] = static_cast<char>(bytes[at + 7] | 0x08);
        // The flags are 2 bytes, at offset 6 in a local header and at 8 in a central record. The
        // UTF-8 flag is 0x0800, so it is 0x08 in the second byte: `at + 7` above and `at + 9`
        // here. Both places are set, so that the two headers don't contradict each other.
        for (auto at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4))
            bytes[at + 9] = static_cast<char>(bytes[at + 9] | 0x08);
    };
}

// 7z names are UTF-16: an unpaired surrogate in place of a placeholder, in a
// header written plain (stored data), behind two CRCs made again. As with a
// zip, libarchive keeps nothing of the name.
std::function<void(std::string&)> loneSurrogateIn7z(char placeholder) {
    return [placeholder](std::string& bytes) {
        // The 32 bytes at the start of a 7z tell where its header lies: the offset at 12, counted
        // from the end of those 32 bytes, and the size at 20. Both fields have 8 bytes; the lower
        // 4 are enough for archives as small as these.
        const std::size_t offset = read32(bytes, 12), size = read32(bytes, 20);
        std::string header = bytes.substr(32 + offset, size);
        // In UTF-16 little endian an ASCII character is its byte followed by a zero byte. The
        // first match is taken, so the placeholder should be a character that the other names
        // don't hold.
        const auto at = header.find(std::string{placeholder, '\0'});
        // A header that begins with 0x01 is written out plainly. Otherwise it is packed, the name
        // couldn't be found in it, and replacing bytes would just break it. The case asks the
        // writer for a plain one through its options.
        if (header[0] != '\x01' || at == std::string::npos) throw std::runtime_error("the 7z header isn't plain");
        // 0xD800 in little endian, the first half of a pair with no second half behind it. The
        // length is given because the literal starts with a zero byte and would otherwise count as
        // empty.
        header.replace(at, 2, std::string("\x00\xD8", 2));
        bytes.replace(32 + offset, size, header);
        // The order matters. The checksum of the header is stored at offset 28, and that field is
        // among the 20 bytes from 12 to 31 which the second checksum covers. Done the other way
        // round, the second one would be out of date, and the reader would refuse the whole
        // archive as damaged.
        put32(bytes, 28, fixtures::rar5::crc32(header));
        put32(bytes, 8, fixtures::rar5::crc32(bytes.substr(12, 20)));
    };
}

// The error line has "?" for a name because nothing of the entry's path reaches the import, not
// even its "textures/" part. The rest of the skin is imported.
const std::vector<ImportCase> kUndecodable7z = {
    {.what = "a name that is no text",
     .items = skinItems("") + std::vector{file("textures/ab#.dds", "b")},
     .archiveName = "bytes.7z",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = false,
     .lines = {"Error ? (name not representable)", "Imported glarv_gt3/bytes"},
     .made = skinTree("lib/glarv_gt3/bytes", ""),
     .damage = loneSurrogateIn7z('#'),
     .options = {"", "", true}},
};

INSTANTIATE_TEST_SUITE_P(Undecodable7z, ImportOutcome,
                         ::testing::Combine(::testing::ValuesIn(kUndecodable7z), ::testing::Values(Format::SevenZip)),
                         Named());

// Three entries are hit by two pairs, as "#~" occurs in two names. Each gives a line of its own,
// and "pack#~/car.ini" doesn't become a skin of its own, though its last part would make one.
const std::vector<ImportCase> kUndecodableZips = {
    {.what = "names that are no text",
     .items =
         skinItems("") + std::vector{file("textures/ab#~.dds", "b"), file("%%%.ini", "s"), file("pack#~/car.ini", "p")},
     .archiveName = "bytes.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = false,
     // libarchive keeps nothing of a zip's name that isn't the UTF-8 it is flagged as.
     .lines = {"Error ? (name not representable)", "Error ? (name not representable)",
               "Error ? (name not representable)", "Imported glarv_gt3/bytes"},
     .made = skinTree("lib/glarv_gt3/bytes", ""),
     .damage = replaced({{"#~", "\xff\xfe"}, {"%%%", "\xed\xa0\x80"}})},
};

INSTANTIATE_TEST_SUITE_P(UndecodableZip, ImportOutcome,
                         ::testing::Combine(::testing::ValuesIn(kUndecodableZips),
                                            ::testing::Values(Format::ZipStored, Format::ZipDeflated)),
                         Named());

// Here the reader hands over the name's bytes, so the line can show them escaped, unlike in the
// zip and 7z cases. The bytes ED A0 80 would be U+D800 in UTF-8, a surrogate, which valid UTF-8
// excludes. Our writer takes such names directly, so no damage step is needed.
const std::vector<ImportCase> kUndecodableRar = {
    {.what = "names that are no text",
     .items = skinItems("") + std::vector{file("textures/ab\xff\xfe.dds", "b"), file("\xed\xa0\x80.ini", "s")},
     .archiveName = "bytes.rar",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = false,
     .lines = {"Error textures/ab\\xff\\xfe.dds (name not representable)",
               "Error \\xed\\xa0\\x80.ini (name not representable)", "Imported glarv_gt3/bytes"},
     .made = skinTree("lib/glarv_gt3/bytes", "")},
};

INSTANTIATE_TEST_SUITE_P(UndecodableRar, ImportOutcome,
                         ::testing::Combine(::testing::ValuesIn(kUndecodableRar),
                                            ::testing::Values(Format::Rar5Stored)),
                         Named());

// --- Work without bound --------------------------------------------------------

// What an import decodes is capped, written or not: a solid 7z or RAR decodes
// the entries it passes over (a zip seeks past them, and only what is written
// counts there). Small caps: 2000 bytes of extras, 2500 in all.
core::ImportLimits decodeLimits(std::uint64_t archive, std::uint64_t unwritten) {
    // Mind the order: the struct takes the cap of one entry first, fixed here at 1 MiB so that it
    // stays out of the way, then the archive's and then the one for bytes decoded but not written.
    return {1 << 20, archive, unwritten};
}

// The sizes are chosen around the caps of 2000 and 2500. These 3000 bytes go over the cap for
// unwritten bytes by themselves.
const std::vector<ArchiveItem> kExtras = {file("extras/video.bin", std::string(3000, 'v'))};
// 1500 bytes stay under the cap of 2000 for what isn't written. Together with the 20 bytes of the
// small skin and the 1500 of kBigTexture they make 3020, which is over 2500 in all.
const std::vector<ArchiveItem> kFewExtras = {file("extras/video.bin", std::string(1500, 'v'))};
const std::vector<ArchiveItem> kBigTexture = {file("textures/paint.dds", std::string(1500, 'p'))};
// Where kBigTexture lands when the skin is named after "extras.zip". To be added to a skinTree,
// which holds the folder entries above it.
const Tree kPaint = {{"lib/glarv_gt3/extras/textures/paint.dds", std::string(1500, 'p')}};

// Both cases give the same result whether a format decodes what it passes over or seeks past it:
// in the first the extras fit under the cap, in the second they lie behind the last file needed.
const std::vector<ImportCase> kCapsEveryFormat = {
    {.what = "extras within the caps",
     .items = kFewExtras + skinItems(""),
     .archiveName = "extras.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported glarv_gt3/extras"},
     .made = skinTree("lib/glarv_gt3/extras", ""),
     .limits = decodeLimits(1 << 20, 2000)},
    // Nothing after the last file of a skin is read.
    {.what = "extras after the last skin file",
     .items = skinItems("") + kExtras,
     .archiveName = "extras.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported glarv_gt3/extras"},
     .made = skinTree("lib/glarv_gt3/extras", ""),
     .limits = decodeLimits(1 << 20, 2000)},
};

INSTANTIATE_TEST_SUITE_P(CapsEveryFormat, ImportOutcome,
                         ::testing::Combine(::testing::ValuesIn(kCapsEveryFormat),
                                            ::testing::Values(Format::ZipStored, Format::ZipDeflated, Format::SevenZip,
                                                              Format::Rar5Stored)),
                         Named());

// The formats that decode what they pass over. First case: 3000 unwritten bytes against a cap of
// 2000. Second: the extras pass with 1500, but all that is decoded comes to 3020 against 2500.
// Both fail as a whole, with the archive named in the line and nothing kept, as these caps concern
// no single entry.
const std::vector<ImportCase> kCapsDecoding = {
    {.what = "extras before the skin over the cap of unwritten bytes",
     .items = kExtras + skinItems(""),
     .archiveName = "extras.zip",
     .car = "glarv_gt3",
     .status = Status::Failed,
     .whole = false,
     .lines = {"Error extras.zip (too large)"},
     .limits = decodeLimits(1 << 20, 2000)},
    {.what = "extras and textures over the cap of decoded bytes",
     .items = kFewExtras + skinItems("") + kBigTexture,
     .archiveName = "extras.zip",
     .car = "glarv_gt3",
     .status = Status::Failed,
     .whole = false,
     .lines = {"Error extras.zip (too large)"},
     .limits = decodeLimits(2500, 2000)},
};

INSTANTIATE_TEST_SUITE_P(CapsDecoding, ImportOutcome,
                         ::testing::Combine(::testing::ValuesIn(kCapsDecoding),
                                            ::testing::Values(Format::SevenZip, Format::Rar5Stored)),
                         Named());

// The same items and caps as in kCapsDecoding, with the opposite outcome. A zip seeks past the
// extras, so the first case counts 20 bytes, and the second 1520 against the cap of 2500. If one
// table is changed, the other should be looked at too.
const std::vector<ImportCase> kCapsSeeking = {
    {.what = "extras before the skin over the cap of unwritten bytes",
     .items = kExtras + skinItems(""),
     .archiveName = "extras.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported glarv_gt3/extras"},
     .made = skinTree("lib/glarv_gt3/extras", ""),
     .limits = decodeLimits(1 << 20, 2000)},
    {.what = "extras and textures over the cap of decoded bytes",
     .items = kFewExtras + skinItems("") + kBigTexture,
     .archiveName = "extras.zip",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported glarv_gt3/extras"},
     .made = skinTree("lib/glarv_gt3/extras", "") + kPaint,
     .limits = decodeLimits(2500, 2000)},
};

INSTANTIATE_TEST_SUITE_P(CapsSeeking, ImportOutcome,
                         ::testing::Combine(::testing::ValuesIn(kCapsSeeking),
                                            ::testing::Values(Format::ZipStored, Format::ZipDeflated)),
                         Named());

// The main header's archive flags say "solid": its reader decodes what it
// skips while the headers are listed, so the listing counts too.
void solidRar5(std::string& bytes) {
    using fixtures::rar5::vint;
    // The main header right behind the 8-byte signature: type 1, no header flags, no archive
    // flags. Comparing it first makes sure that the bytes replaced are that header, should the
    // writer ever add a field to it.
    const std::string plain = fixtures::rar5::header(vint(1) + vint(0) + vint(0));
    if (bytes.compare(8, plain.size(), plain) != 0) throw std::runtime_error("not our main header");
    // 0x4 is the flag for a solid archive. It fits in one byte like the 0 it replaces, so the
    // header keeps its length and nothing behind it moves. The header is built anew and not
    // patched, because it carries its own checksum.
    bytes.replace(8, plain.size(), fixtures::rar5::header(vint(1) + vint(0) + vint(0x4)));
}

// The first case has the items that kCapsEveryFormat imports whole: there the 3000 bytes behind
// the skin aren't read, here listing the headers already decodes them and goes over 2000. The
// second shows that the flag alone is no reason to refuse: 1500 bytes fit.
const std::vector<ImportCase> kCapsSolidRar = {
    {.what = "extras after the last skin file, solid",
     .items = skinItems("") + kExtras,
     .archiveName = "extras.rar",
     .car = "glarv_gt3",
     .status = Status::Failed,
     .whole = false,
     .lines = {"Error extras.rar (too large)"},
     .damage = solidRar5,
     .limits = decodeLimits(1 << 20, 2000)},
    {.what = "extras within the caps, solid",
     .items = kFewExtras + skinItems(""),
     .archiveName = "extras.rar",
     .car = "glarv_gt3",
     .status = Status::Imported,
     .whole = true,
     .lines = {"Imported glarv_gt3/extras"},
     .made = skinTree("lib/glarv_gt3/extras", ""),
     .damage = solidRar5,
     .limits = decodeLimits(1 << 20, 2000)},
};

INSTANTIATE_TEST_SUITE_P(CapsSolidRar, ImportOutcome,
                         ::testing::Combine(::testing::ValuesIn(kCapsSolidRar), ::testing::Values(Format::Rar5Stored)),
                         Named());

// --- Files that aren't archives, and archives that can't be read --------------

class ImportFile : public ::testing::Test {
protected:
    testsupport::TempTree tree;
    Lines lines;
    // Appends to `lines` of the fixture. The list grows over several imports in one test, so a
    // test either clears it in between or expects the lines of all of them.
    core::LineSink sink = [this](const std::string& line) { lines.push_back(line); };

    // The car folder starts empty here, without the old skin of kLibrary, so a test can check that
    // nothing was written by listing no names at all.
    void SetUp() override {
        tree.folder("lib/glarv_gt3");
        tree.folder("downloads");
    }
    std::string lib() const { return (tree / "lib").string(); }
};

TEST_F(ImportFile, SomethingElseIsNotAnArchiveAndWritesNothing) {
    // The extension doesn't make an archive: a ".zip" or ".rar" that holds something else gets its
    // own status and line, apart from Failed, which is for archives that couldn't be imported. An
    // empty tar is two zero blocks of 512 bytes, hence the 1024.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"readme.txt", "This skin is great.\n"},
        {"empty.zip", ""},
        {"picture.rar", "\xFF\xD8\xFF\xE0 JFIF"},
        // A format libarchive reads that isn't one of ours: an empty tar.
        {"old.zip", std::string(1024, '\0')}};
    for (const auto& [name, bytes] : files) {
        lines.clear();
        const auto path = tree.file("downloads/" + name, bytes);
        const auto result = core::importArchive(path.string(), lib(), "glarv_gt3", sink);
        EXPECT_EQ(result.status, Status::NotAnArchive) << name;
        EXPECT_EQ(lines, Lines{"Not an archive " + name});
    }
    EXPECT_EQ(testsupport::namesIn(tree / "lib/glarv_gt3"), Lines{});
}

TEST_F(ImportFile, AMissingFileOrAFolderIsAnError) {
    // A folder with an archive's name, beside a path that doesn't exist. Both are Failed and not
    // NotAnArchive, since no content could be looked at, and the lines tell the two reasons apart.
    tree.folder("downloads/folder.zip");
    EXPECT_EQ(core::importArchive((tree / "downloads/gone.zip").string(), lib(), "glarv_gt3", sink).status,
              Status::Failed);
    EXPECT_EQ(core::importArchive((tree / "downloads/folder.zip").string(), lib(), "glarv_gt3", sink).status,
              Status::Failed);
    EXPECT_EQ(lines, (Lines{"Error gone.zip (not found)", "Error folder.zip (unreadable)"}));
}

TEST_F(ImportFile, ANamedPipeIsRefusedWithoutWaiting) {
    SKIP_ON_WINDOWS("named pipes: POSIX");
    // Opening a pipe for reading normally waits until someone writes to it, and here no one does.
    // An import that simply opened the path would hang, and the test with it.
    testsupport::makeFifo(tree / "downloads/pipe.zip");
    EXPECT_EQ(core::importArchive((tree / "downloads/pipe.zip").string(), lib(), "glarv_gt3", sink).status,
              Status::Failed);
    EXPECT_EQ(lines, Lines{"Error pipe.zip (unreadable)"});
}

// A directory of more entries than any skin pack holds is refused before it
// fills memory.
TEST_F(ImportFile, AnArchiveOfTooManyEntriesIsRefused) {
    // The skin comes first and would import by itself, so the number of entries is the reason for
    // the refusal. The folders hold no files; it is their count of 100000 that matters.
    std::vector<ArchiveItem> items = skinItems("");
    for (int i = 0; i < 100000; ++i) items.push_back(folder("d/" + std::to_string(i) + "/"));
    const auto archive = tree / "downloads/many.zip";
    writeArchive(archive, Format::ZipStored, items);
    const auto result = core::importArchive(archive.string(), lib(), "glarv_gt3", sink);
    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_EQ(lines, Lines{"Error many.zip (too many entries)"});
    EXPECT_EQ(testsupport::namesIn(tree / "lib/glarv_gt3"), Lines{});
}

// A sink that throws (the caller gave up) ends the import there: what was made
// for the skin so far goes away with its temporary folder.
TEST_F(ImportFile, AnInterruptedImportLeavesNoTemporaryFolder) {
    const auto archive = tree / "downloads/links.zip";
    // The link is there to bring about an "Error " line, which is the moment at which the sink
    // throws.
    writeArchive(archive, Format::ZipDeflated, skinItems("") + std::vector{link("textures/zz.dds", "/etc/passwd")});
    struct Interrupted {};
    EXPECT_THROW(core::importArchive(archive.string(), lib(), "glarv_gt3",
                                     [](const std::string& line) {
                                         // The exception goes through importArchive to the caller
                                         // unchanged, which EXPECT_THROW checks by its type. As a
                                         // local type it can't be mixed up with an exception of
                                         // the library.
                                         if (line.rfind("Error ", 0) == 0) throw Interrupted{};
                                     }),
                 Interrupted);
    EXPECT_EQ(testsupport::namesIn(tree / "lib/glarv_gt3"), Lines{});
}

// The second pass stops after the last entry it needs: an archive that
// changed since the first pass is told by its stamp, and makes nothing.
TEST_F(ImportFile, AnArchiveChangedDuringTheImportIsDamaged) {
    const auto archive = tree / "downloads/changed.zip";
    // The link comes first so that its error line is sent while the skin's files are still to be
    // read. The sink uses that line as its moment to change the archive in the middle of the
    // import.
    writeArchive(archive, Format::ZipStored, std::vector{link("textures/aaa.dds", "/etc/passwd")} + skinItems(""));
    bool appended = false;
    const auto result = core::importArchive(archive.string(), lib(), "glarv_gt3", [&](const std::string& line) {
        // Appends on the first line alone. Lines that come later, among them the error that this
        // change causes, must not write to the archive again.
        if (lines.empty()) {
            std::ofstream out(archive, std::ios::binary | std::ios::app);
            out << "more";
            out.flush();
            // Tells whether the write really happened. The flush comes first because the stream
            // buffers, and a refused write might otherwise go unnoticed here.
            appended = out.good();
        }
        lines.push_back(line);
    });
    // Where the archive can't be written during the import, the change never takes place, so the
    // import has to succeed and the checks below don't apply.
    if (testsupport::kWindows) {
        // There nobody may write the archive while the import reads it.
        EXPECT_FALSE(appended);
        EXPECT_EQ(result.status, Status::Imported);
        return;
    }
    ASSERT_TRUE(appended);
    EXPECT_EQ(result.status, Status::Failed);
    // Four bytes behind the end of a zip needn't hinder reading its entries, so without a check of
    // the stamp this could have passed. The line names the archive, and the skin that was being
    // made is gone.
    EXPECT_EQ(lines, (Lines{"Error textures/aaa.dds (not a regular file)", "Error changed.zip (damaged)"}));
    EXPECT_EQ(testsupport::namesIn(tree / "lib/glarv_gt3"), Lines{});
}

// The library's own lists see the imported folder as any other skin.
TEST_F(ImportFile, ImportsIntoTheWorkingDirectoryAsTheLibrary) {
    const auto archive = tree / "downloads/red.7z";
    writeArchive(archive, Format::SevenZip, skinItems("red/"));
    tree.enter();
    // The library is then ".", a relative path without a folder name of its own. The car folder
    // has to be found in it just as with a full path.
    fs::current_path(tree / "lib");
    const auto result = core::importArchive(archive.string(), ".", "glarv_gt3", sink);
    EXPECT_EQ(result.status, Status::Imported);
    EXPECT_TRUE(result.whole);
    ASSERT_EQ(result.made.size(), 1u);
    EXPECT_EQ(result.made[0].car, "glarv_gt3");
    EXPECT_EQ(result.made[0].skin, "red");
    // The line starts at the car folder and shows nothing of how the library was given: no "./" in
    // front.
    EXPECT_EQ(lines, Lines{"Imported " + platform::join("glarv_gt3", "red")});
    EXPECT_EQ(testsupport::readFile(tree / "lib/glarv_gt3/red/textures/body.dds"), "DDS body red/");
}

}  // namespace
