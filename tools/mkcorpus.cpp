// mkcorpus <folder>: writes the fuzzers' seed corpus into <folder>/settings,
// <folder>/picture, <folder>/wildcard, <folder>/import and <folder>/record:
// settings records of every length from 0 to 150 bytes; valid, truncated and
// damaged JPEGs, grey and colour, baseline and progressive; pattern and name
// pairs for the wildcard matcher; small zip and 7z archives of each skin
// layout and of hostile names and shapes; install records, empty and with files.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tools/ArchiveWriter.h"
#include "tools/JpegWriter.h"
#include "tools/Rar4Writer.h"
#include "tools/Rar5Writer.h"
#include "core/install/install_record.h"
#include "core/shared/settings.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps line feeds as they are on Windows. One test after the write covers a failed
// open too, since such a stream stays failed. The folder must exist already.
void write(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string repeated(const std::string& text, std::size_t times) {
    std::string all;
    for (std::size_t i = 0; i < times; ++i) all += text;
    return all;
}

std::string numbered(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%03d", n);
    return text;
}

// In each file but the empty one the first byte is a count and the rest is path text, so size is
// the length of the whole file and the text takes size - 1 bytes.
void writeSettings(const fs::path& folder) {
    fs::create_directories(folder);
    // Characters of a plausible path, with a two-byte UTF-8 letter among them.
    const std::string path = "C:\\Games\\Glarv \xC3\xA9t\xC3\xA9\\Cars\\";
    for (int size = 0; size <= 150; ++size) {
        std::string bytes;
        // The 26 bytes of path repeat for as long as needed, and the cut may fall inside a letter:
        // at size 17 the text is 16 bytes long and ends on the first byte of the two-byte letter.
        for (int i = 1; i < size; ++i) bytes.push_back(path[static_cast<std::size_t>(i - 1) % path.size()]);
        if (size == 0) {
            write(folder / "len000", "");
            continue;
        }
        // A length that fits what the file holds, and one that counts more.
        write(folder / ("len" + numbered(size) + "-fits"),
              static_cast<char>(std::min<int>(size - 1, static_cast<int>(core::kGameDirMax))) + bytes);
        // 100 + size is always more than the size - 1 bytes that follow, and at size 150 it
        // reaches 250, which still fits a byte.
        write(folder / ("len" + numbered(size) + "-over"), static_cast<char>(100 + size) + bytes);
    }
}

// Where the frame header's height and width lie (after FFC0 or FFC2).
std::size_t frameSizeOffset(const std::string& jpeg) {
    // A plain search for the byte pair, not a walk through the segments, so the first match wins.
    // Behind the marker come two bytes of segment length and one of precision, then height and
    // width. The bound keeps all four of their bytes inside the string.
    for (std::size_t i = 0; i + 9 < jpeg.size(); ++i) {
        const auto a = static_cast<unsigned char>(jpeg[i]), b = static_cast<unsigned char>(jpeg[i + 1]);
        if (a == 0xFF && (b == 0xC0 || b == 0xC2)) return i + 5;
    }
    throw std::runtime_error("no frame header");
}

std::size_t scanOffset(const std::string& jpeg) {
    const auto sos = jpeg.find("\xFF\xDA");
    if (sos == std::string::npos) throw std::runtime_error("no scan");
    return sos;
}

// Rewrites the size in a copy and leaves the image data alone. JPEG stores both numbers high byte
// first, height before width: 640 by 480 becomes 01 E0 02 80.
std::string withSize(std::string jpeg, int width, int height) {
    const std::size_t at = frameSizeOffset(jpeg);
    jpeg[at] = static_cast<char>(height >> 8);
    jpeg[at + 1] = static_cast<char>(height & 0xff);
    jpeg[at + 2] = static_cast<char>(width >> 8);
    jpeg[at + 3] = static_cast<char>(width & 0xff);
    return jpeg;
}

// An offset past the end gives the copy back unchanged, so a short picture yields a duplicate file
// rather than an error.
std::string flipped(std::string jpeg, std::size_t at, unsigned char mask) {
    if (at < jpeg.size()) jpeg[at] = static_cast<char>(jpeg[at] ^ mask);
    return jpeg;
}

void writePictures(const fs::path& folder) {
    fs::create_directories(folder);
    write(folder / "empty", "");
    write(folder / "text", "just some text");
    write(folder / "png-magic", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(32, '\0'));
    write(folder / "soi-only", "\xFF\xD8");

    // 33 by 17 is one pixel over a multiple of 8 and of 16 both ways, so its edge blocks are
    // mostly padding; 160 by 90 is uneven in height only.
    const std::pair<int, int> sizes[] = {{33, 17}, {160, 90}};
    for (const bool grayscale : {false, true}) {
        for (const bool progressive : {false, true}) {
            for (const auto& [width, height] : sizes) {
                fixtures::JpegOptions options;
                options.width = width;
                options.height = height;
                options.grayscale = grayscale;
                options.progressive = progressive;
                options.quality = 75;
                const std::string jpeg = fixtures::makeJpeg(options, [](int x, int y) {
                    return (static_cast<std::uint32_t>(x * 7 & 0xff) << 16) |
                           (static_cast<std::uint32_t>(y * 5 & 0xff) << 8) | static_cast<std::uint32_t>((x ^ y) & 0xff);
                });
                const std::string name = std::string(grayscale ? "grey" : "colour") +
                                         (progressive ? "-progressive-" : "-baseline-") + std::to_string(width) + "x" +
                                         std::to_string(height);
                const std::size_t sos = scanOffset(jpeg);
                // The height starts here, so the cut at sizeAt + 2 keeps the height and loses the
                // width.
                const std::size_t sizeAt = frameSizeOffset(jpeg);
                write(folder / name, jpeg);
                // Truncated: inside the headers, just into the first scan, half way, without EOI.
                write(folder / (name + "-cut-header"), jpeg.substr(0, sizeAt + 2));
                // A scan header with three components takes 14 bytes including its marker, so 20
                // bytes leave a few of coded data. substr stops at the end if the string is
                // shorter.
                write(folder / (name + "-cut-scan"), jpeg.substr(0, sos + 20));
                write(folder / (name + "-cut-half"), jpeg.substr(0, jpeg.size() / 2));
                write(folder / (name + "-no-eoi"), jpeg.substr(0, jpeg.size() - 2));
                // Damaged: a flipped bit in the first scan and in the tables, zeroed size, a marker in the data.
                write(folder / (name + "-flip-scan"), flipped(jpeg, sos + 30, 0x10));
                // Half of sos lies in the middle of everything before the first scan; 0x81 flips
                // the highest and the lowest bit of that byte.
                write(folder / (name + "-flip-tables"), flipped(jpeg, sos / 2, 0x81));
                write(folder / (name + "-zero-size"), withSize(jpeg, 0, 0));
                std::string marker = jpeg;
                // Overwrites two bytes rather than inserting them, so the length stays the same
                // and data follows the end marker. A picture too short for this is written
                // unchanged; replace would throw on an offset past its end.
                if (sos + 40 < marker.size()) marker.replace(sos + 38, 2, "\xFF\xD9");
                write(folder / (name + "-early-eoi"), marker);
                // Declares more than the data holds: an odd shape, and a screen's size.
                write(folder / (name + "-declared-1000x3"), withSize(jpeg, 1000, 3));
                write(folder / (name + "-declared-640x480"), withSize(jpeg, 640, 480));
            }
        }
    }
    fixtures::JpegOptions cmyk;
    cmyk.cmyk = true;
    cmyk.width = 24;
    cmyk.height = 24;
    write(folder / "cmyk", fixtures::makeJpeg(cmyk, [](int x, int y) { return static_cast<std::uint32_t>(x * y); }));
}

void writeWildcards(const fs::path& folder) {
    fs::create_directories(folder);
    const std::pair<const char*, const char*> pairs[] = {
        {"*.ini", "car.ini"},
        {"*.ini", "CAR.INI"},
        {"*.ini", "car.ini.bak"},
        {"*.dds", "body.dds"},
        {"*.dds", ".hidden.dds"},
        {"*.*", "noextension"},
        {"*.*", "two.dots.here"},
        {"*", ""},
        {"", ""},
        {"?", "a"},
        {"??.ini", "ab.ini"},
        {"a*b*c", "aXXbYYc"},
        {"a*b*c", "aXXbYYcZ"},
        {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaa"},
        {"textures", "TEXTURES"},
        {"screen.jpg", "Screen.JPG"},
        {"x.*", "x"},
        {"x.*", "x."},
        {"*.", "name"},
        {"\xC3\xA9*.dds", "\xC3\x89t\xC3\xA9.dds"},
        {"**?*", "q"},
        {"*?", ""},
        {".*", ""},
    };
    int n = 0;
    for (const auto& [pattern, name] : pairs) {
        // The pattern, one zero byte, then the name. Both come from C strings and hold no zero
        // byte of their own, so the first one in the file is the separator. n follows the table's
        // order, so a pair inserted in the middle renames the files after it.
        write(folder / ("pair" + numbered(n++)), std::string(pattern) + std::string(1, '\0') + name);
    }
}

// Tiny archives of every layout the import tells apart, and the names and
// entries it refuses; the fuzzer mutates from there.
void writeArchives(const fs::path& folder) {
    using fixtures::ArchiveFormat;
    using fixtures::ArchiveItem;
    fs::create_directories(folder);
    // The prefix goes straight in front of each name, so it has to bring its own slash:
    // "pack/red/" gives "pack/red/car.ini". The screenshot is just a start and an end marker, four
    // bytes without a picture.
    const auto skin = [](const std::string& prefix) {
        return std::vector<ArchiveItem>{{prefix + "car.ini", "[car]\nname=x\n"},
                                        {prefix + "textures/body.dds", "DDS |||||||||||||||||"},
                                        {prefix + "screen.jpg", "\xFF\xD8\xFF\xD9"}};
    };
    const auto join = [](std::vector<ArchiveItem> a, const std::vector<ArchiveItem>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The first string of each pair becomes the start of the file names. Some literals are split
    // in two because a hex escape takes in every hex digit after it: unsplit, "\x9b" followed by
    // "2J" would read as the escape \x9b2.
    const std::vector<std::pair<std::string, std::vector<ArchiveItem>>> layouts = {
        {"root", skin("")},
        {"wrapper", skin("Skin v1/")},
        {"pack", join(skin("pack/red/"), skin("pack/blue/"))},
        {"car", skin("car/green/")},
        {"hostile", join(skin(""), {{"../x.dds", "x"},
                                    {"C:\\textures\\c.dds", "c"},
                                    {"textures/../y.ini", "y"},
                                    {"textures/link.dds", "/etc/passwd", ArchiveItem::Type::SymbolicLink},
                                    {"Textures/BODY.DDS", "again"}})},
        {"none", {{"readme.txt", "r"}, {"textures/", "", ArchiveItem::Type::Folder}}},
        {"control", join(skin(""), {{"textures/\x1b]0;x\x07.dds", "t"},
                                    {"fake\nImported x.ini", "f"},
                                    {"textures/\xc2\x9b"
                                     "2J.dds",
                                     "c"},
                                    {"del\x7f.ini", "d"}})},
        {"control-skins", join(skin("pack/red\x1b[2J/"), skin("pack/\xe2\x80\xae"
                                                              "blue/"))},
        {"long-name", join(skin(""), {{"textures/" + std::string(300, 'a') + ".dds", "l"}})},
        // Characters that reorder, hide or break a name on the screen, in
        // files and in skin folders, beyond U+FFFF too.
        {"format-names", join(skin(""), {{"textures/a\xd8\x9c"
                                          "b.dds",
                                          "m"},
                                         {"soft\xc2\xad.ini", "s"},
                                         {"fake\xe2\x80\xa8"
                                          "Imported x.ini",
                                          "f"},
                                         {"\xef\xbb\xbf"
                                          "bom.ini",
                                          "b"},
                                         {"textures/tag\xf3\xa0\x81\xa5.dds", "t"}})},
        {"format-skins", join(join(skin("pack/a\xe2\x80\xa9"
                                        "b/"),
                                   skin("pack/gr\xe2\x80\x8b"
                                        "een/")),
                              skin("pack/tag\xf3\xa0\x80\x81/"))},
        // A name of 30,000 bytes, each of its characters escaped in its line.
        {"huge-name", join(skin(""), {{"textures/" + repeated("\xe2\x80\xae", 10000) + ".dds", "h"}})},
        {"extras-first", join({{"extras/video.bin", std::string(64 << 10, 'v')}}, skin(""))},
    };
    for (const auto& [name, items] : layouts) {
        fixtures::writeArchive(folder / (name + "-stored.zip"), ArchiveFormat::ZipStored, items);
        fixtures::writeArchive(folder / (name + "-deflated.zip"), ArchiveFormat::ZipDeflated, items);
        fixtures::writeArchive(folder / (name + ".7z"), ArchiveFormat::SevenZip, items);
        // Our RAR writers write files and folders only.
        std::vector<fixtures::Rar5Entry> entries;
        std::vector<fixtures::Rar4Entry> entries4;
        for (const auto& item : items) {
            if (item.type == ArchiveItem::Type::SymbolicLink) continue;
            const bool isFolder = item.type == ArchiveItem::Type::Folder;
            entries.push_back({item.name, item.data, isFolder, fixtures::Rar5Entry::Check::Crc32, {}});
            entries4.push_back({item.name, item.data, isFolder, false});
        }
        write(folder / (name + ".rar"), fixtures::rar5Archive(entries));
        write(folder / (name + "-rar4.rar"), fixtures::rar4Archive(entries4));
    }
    // RAR damage libarchive lets pass: wrong checksums of stored data, a file
    // copy, an archive cut between two entries.
    using Check = fixtures::Rar5Entry::Check;
    // check applies to body.dds alone and copyOf to copy.dds alone. copy.dds carries the same text
    // as car.ini, the file it refers to when it is written as a copy.
    const auto rarSkin = [](Check check, const std::string& copyOf) {
        return std::vector<fixtures::Rar5Entry>{{"car.ini", "[car]\nname=x\n", false, Check::Crc32, {}},
                                                {"textures/body.dds", "DDS |||||||||||||||||", false, check, {}},
                                                {"textures/copy.dds", "[car]\nname=x\n", false, Check::Crc32, copyOf},
                                                {"screen.jpg", "\xFF\xD8\xFF\xD9", false, Check::Crc32, {}}};
    };
    write(folder / "wrong-crc.rar", fixtures::rar5Archive(rarSkin(Check::WrongCrc32, {})));
    write(folder / "wrong-blake2.rar", fixtures::rar5Archive(rarSkin(Check::WrongBlake2, {})));
    write(folder / "file-copy.rar", fixtures::rar5Archive(rarSkin(Check::Crc32, "car.ini")));
    const std::string whole = fixtures::rar5Archive(rarSkin(Check::Crc32, {}));
    const std::string first = "[car]\nname=x\n";
    // The text can be found because the data is stored, and find stops at car.ini, the first
    // entry, not at copy.dds with the same text. Adding the text's 13 bytes ends the file right
    // behind that entry. first must stay equal to the text in rarSkin.
    write(folder / "cut-between.rar", whole.substr(0, whole.find(first) + first.size()));
    write(folder / "wrong-crc-rar4.rar",
          fixtures::rar4Archive({{"car.ini", "[car]\nname=x\n", false, false},
                                 {"textures/body.dds", "DDS |||||||||||||||||", false, true}}));
    // Names that are no text: invalid UTF-8 and a UTF-8 surrogate, in a zip
    // (written with placeholders, replaced, flagged as UTF-8) and a RAR5; a
    // RAR5 whose main header says "solid".
    const auto writeRawNamesZip = [&](const fs::path& path, const std::vector<ArchiveItem>& items) {
        fixtures::writeArchive(path, ArchiveFormat::ZipStored, items);
        std::string zip;
        {
            // The inner block closes the input before write() opens the same path and truncates
            // it.
            std::ifstream in(path, std::ios::binary);
            zip.assign(std::istreambuf_iterator<char>(in), {});
        }
        // Each placeholder is exactly as long as the bytes that replace it, so the name lengths
        // and offsets inside the zip stay right. Every occurrence is replaced, because a zip keeps
        // each name twice, in the local header and in the central directory. The files' data must
        // not contain a placeholder.
        for (const auto& [placeholder, raw] :
             {std::pair<std::string, std::string>{"#~", "\xff\xfe"}, {"%%%", "\xed\xa0\x80"}}) {
            for (auto at = zip.find(placeholder); at != std::string::npos; at = zip.find(placeholder, at + 1))
                zip.replace(at, raw.size(), raw);
        }
        for (const char* signature : {"PK\x03\x04", "PK\x01\x02"}) {
            // The flags field is two bytes, low byte first, at offset 6 of a local header and 8 of
            // a central one. The UTF-8 mark is bit 11, 0x0800, so it is bit 0x08 of the second
            // byte, at 7 or 9.
            const std::size_t flagsAt = signature[2] == '\x03' ? 7 : 9;
            for (auto at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 4))
                zip[at + flagsAt] = static_cast<char>(zip[at + flagsAt] | 0x08);
        }
        write(path, zip);
    };
    writeRawNamesZip(folder / "bytes.zip", join(skin(""), {{"textures/ab#~.dds", "b"}, {"%%%.ini", "s"}}));
    write(folder / "bytes.rar",
          fixtures::rar5Archive({{"car.ini", "c"}, {"textures/ab\xff\xfe.dds", "b"}, {"\xed\xa0\x80.ini", "s"}}));
    // Skin folders named so, beside one named as text.
    writeRawNamesZip(folder / "bytes-skins.zip", join(join(skin("pack/r#~d/"), skin("pack/%%%/")), skin("pack/ok/")));
    std::vector<fixtures::Rar5Entry> rawSkins;
    for (const auto& item : join(join(skin("pack/r\xff\xfe"
                                           "d/"),
                                      skin("pack/\xed\xa0\x80/")),
                                 skin("pack/ok/")))
        rawSkins.push_back({item.name, item.data, false, fixtures::Rar5Entry::Check::Crc32, {}});
    write(folder / "bytes-skins.rar", fixtures::rar5Archive(rawSkins));
    std::string solid = fixtures::rar5Archive({{"car.ini", "c"}, {"extras/video.bin", std::string(64 << 10, 'v')}});
    using fixtures::rar5::vint;
    // The RAR5 signature takes the first 8 bytes and the main header follows. The length to
    // replace comes from building that header again with flags of 0, so it has to match what
    // rar5Archive writes. A header carries a checksum of its content, hence a whole new one, not a
    // patched byte.
    solid.replace(8, fixtures::rar5::header(vint(1) + vint(0) + vint(0)).size(),
                  fixtures::rar5::header(vint(1) + vint(0) + vint(0x4)));
    write(folder / "solid.rar", solid);
    // The last argument gives the character set of the names and a password. Both accented letters
    // exist in CP437, so the name can be stored in it.
    fixtures::writeArchive(folder / "legacy-names.zip", ArchiveFormat::ZipDeflated,
                           {{"\xC3\x89quipe/caf\xC3\xA9.ini", "c"}}, {"CP437", ""});
    fixtures::writeArchive(folder / "encrypted.zip", ArchiveFormat::ZipStored, skin(""), {"", "secret"});
}

void writeRecords(const fs::path& folder) {
    fs::create_directories(folder);
    // One record grows step by step and is written at each stage, so each file holds everything
    // the one before it held.
    core::InstallRecord record;
    write(folder / "empty", core::serializeRecord(record));
    core::GameFolderRecord& game = record.findOrAdd("C:\\Games\\Glarv\\Cars\\glarv_gt3");
    game.lastSkin = "Red Stripes";
    game.lastInstalled = 1765900000;
    game.files.push_back(
        {core::Place::Top, "car.ini", {300, 134100000000000000, true}, "Red Stripes", {300, 134000000000000000, true}});
    game.files.push_back(
        {core::Place::Textures, "body.dds", {26214400, 134100000000000001, true}, "Red Stripes", {26214400, 1, true}});
    write(folder / "two-files", core::serializeRecord(record));
    // Same place and same name as the entry before but for case, with 0 and -1 among its numbers.
    game.files.push_back({core::Place::Textures, "Body.DDS", {0, -1, true}, "Original", {0, 0, true}});
    write(folder / "three-files", core::serializeRecord(record));
    // The same last folder name on another drive. lastSkin and lastInstalled are not set for this
    // folder, though it has a file.
    record.findOrAdd("D:\\Glarv\\Cars\\glarv_gt3")
        .files.push_back({core::Place::Top, "car.ini", {300, 1, true}, "Original", {300, 2, true}});
    write(folder / "two-game-folders", core::serializeRecord(record));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkcorpus <folder>\n");
        return 2;
    }
    // File system errors and the runtime_error thrown above both derive from std::exception, so
    // the first failure ends the run with its message and exit code 1; files already written stay.
    try {
        const fs::path folder = argv[1];
        writeSettings(folder / "settings");
        writePictures(folder / "picture");
        writeWildcards(folder / "wildcard");
        writeArchives(folder / "import");
        writeRecords(folder / "record");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkcorpus: %s\n", e.what());
        return 1;
    }
    return 0;
}
