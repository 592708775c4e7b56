#include "mkdemo/DemoLibrary.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/shared/settings.h"
#include "mkdemo/DemoPictures.h"
#include "tools/ArchiveWriter.h"

namespace demo {

namespace {

namespace fs = std::filesystem;

struct Skin {
    const char* folder;
    const char* title;
    Livery livery;
    bool preview;
    bool liveryIni;
};

struct Car {
    const char* folder;
    const char* title;
    Shape shape;
    // The game's own textures folder; one car has it capitalised, as games
    // installed under a Windows compatibility layer often do.
    const char* gameTextures;
    std::vector<Skin> skins;
};

const std::vector<Car>& demoCars() {
    static const std::vector<Car> cars = {
        {"glarv_gt3",
         "Glarv GT3",
         Shape::Gt,
         "textures",
         {{"red_works_7", "Red Works", {7, 0xc81e1e, 0xf0f0f0, Stripes::Band}, true, true},
          {"blue_stripe_12", "Blue Stripe", {12, 0x1e4bc8, 0xffd200, Stripes::Hoops}, true, false},
          {"yellow_hazard_33", "Yellow Hazard", {33, 0xf0c814, 0x141414, Stripes::Diagonal}, true, true},
          {"black_gold_88", "Black Gold", {88, 0x181818, 0xd4a017, Stripes::TwoTone}, true, false}}},
        {"rally_hatch",
         "Rally Hatch",
         Shape::Hatch,
         "Textures",
         {{"white_rally_3", "White Rally", {3, 0xf4f4f4, 0xd21e1e, Stripes::Diagonal}, true, true},
          {"green_forest_21", "Green Forest", {21, 0x1e7832, 0xf0f0f0, Stripes::Band}, true, false},
          {"orange_gravel_45", "Orange Gravel", {45, 0xf07814, 0x1e1e64, Stripes::TwoTone}, true, true}}},
        {"open_wheeler",
         "Open Wheeler",
         Shape::OpenWheeler,
         "textures",
         {{"silver_blue_5", "Silver Blue", {5, 0xb4b9c3, 0x1e64dc, Stripes::Band}, true, false},
          {"red_classic_27", "Red Classic", {27, 0xdc1414, 0xf0f0f0, Stripes::Hoops}, true, true}}},
        {"classic_roadster",
         "Classic Roadster",
         Shape::Roadster,
         "textures",
         {{"british_green_9", "British Green", {9, 0x14462d, 0xe6dcb4, Stripes::Hoops}, true, true},
          // The one skin without a preview: clicking it shows no_screen.jpg.
          {"cream_club_14", "Cream Club", {14, 0xebe1c3, 0x8c1e1e, Stripes::Band}, false, false}}},
    };
    return cars;
}

// --- Textures and settings files -------------------------------------------

void putU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// An uncompressed 32-bit DDS texture of one colour with a second-colour stripe.
std::string ddsTexture(int size, std::uint32_t colour, std::uint32_t stripe) {
    std::string out = "DDS ";
    putU32(out, 124);                                   // header size
    putU32(out, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000);        // caps, height, width, pitch, pixel format
    putU32(out, static_cast<std::uint32_t>(size));      // height
    putU32(out, static_cast<std::uint32_t>(size));      // width
    putU32(out, static_cast<std::uint32_t>(size * 4));  // pitch
    putU32(out, 0);                                     // depth
    putU32(out, 1);                                     // mipmaps
    for (int i = 0; i < 11; ++i) putU32(out, 0);
    putU32(out, 32);          // pixel format size
    putU32(out, 0x40 | 0x1);  // RGB with alpha
    putU32(out, 0);           // no FourCC
    putU32(out, 32);
    putU32(out, 0x00ff0000);
    putU32(out, 0x0000ff00);
    putU32(out, 0x000000ff);
    putU32(out, 0xff000000);
    putU32(out, 0x1000);  // texture
    for (int i = 0; i < 4; ++i) putU32(out, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) putU32(out, 0xff000000 | (y == size / 2 ? stripe : colour));
    }
    return out;
}

std::string rgbText(std::uint32_t c) {
    return std::to_string((c >> 16) & 0xff) + "," + std::to_string((c >> 8) & 0xff) + "," + std::to_string(c & 0xff);
}

std::string carIni(const Car& car, const Skin& skin) {
    return "[SKIN]\r\nCAR=" + std::string(car.title) + "\r\nNAME=" + skin.title +
           "\r\nNUMBER=" + std::to_string(skin.livery.number) + "\r\nDRIVER=Demo Driver\r\nTEAM=Demo Racing\r\n";
}

std::string liveryIni(const Skin& skin) {
    return "[LIVERY]\r\nBODY_COLOR=" + rgbText(skin.livery.body) + "\r\nSTRIPE_COLOR=" + rgbText(skin.livery.stripe) +
           "\r\nFINISH=GLOSS\r\n";
}

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) throw std::runtime_error("Cannot write " + path.string());
}

fs::path absoluteFolder(const fs::path& folder) {
    fs::path path = fs::absolute(folder).lexically_normal();
    // "/x/game/" names the same folder as "/x/game".
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
    return path;
}

// A skin's files, as the library and a download hold them: path in the skin
// folder, bytes.
std::vector<std::pair<std::string, std::string>> skinFiles(const Car& car, const Skin& skin) {
    const Livery& l = skin.livery;
    std::vector<std::pair<std::string, std::string>> files = {{"car.ini", carIni(car, skin)}};
    if (skin.liveryIni) files.emplace_back("livery.ini", liveryIni(skin));
    files.emplace_back("textures/body.dds", ddsTexture(16, l.body, l.stripe));
    files.emplace_back("textures/stripes.dds", ddsTexture(8, l.stripe, l.body));
    files.emplace_back("textures/number.dds", ddsTexture(8, 0xfafafa, 0x101010));
    if (skin.preview) files.emplace_back("screen.jpg", previewJpeg(car.shape, l));
    return files;
}

}  // namespace

void writeDemoLibrary(const fs::path& folder, const fs::path& gameFolder) {
    const fs::path game = absoluteFolder(gameFolder);
    const std::string gamePath = game.string();
    if (gamePath.size() > core::kGameDirMax) {
        throw std::runtime_error("The game folder's path is longer than " + std::to_string(core::kGameDirMax) +
                                 " bytes: " + gamePath);
    }

    fs::create_directories(folder);
    writeFile(folder / "no_screen.jpg", noScreenJpeg());
    fs::create_directories(game);
    writeFile(game / "glarv.exe", std::string());

    for (const auto& car : demoCars()) {
        fs::create_directories(game / "Cars" / car.folder / car.gameTextures);
        for (const auto& skin : car.skins) {
            const fs::path skinFolder = folder / car.folder / skin.folder;
            fs::create_directories(skinFolder / "textures");
            for (const auto& [name, bytes] : skinFiles(car, skin)) writeFile(skinFolder / name, bytes);
        }
    }

    core::GameDirRecord record;
    record.assign(gamePath);
    core::saveSettings(record, (folder / core::kSettingsFile).string());
}

fs::path writeDemoDownloads(const fs::path& folder) {
    const Car& car = demoCars().front();
    const Skin skin{"silver_arrow_1", "Silver Arrow", {1, 0xc0c4cc, 0x1e1e1e, Stripes::Diagonal}, true, true};
    const std::string prefix = std::string(car.folder) + "/" + skin.folder + "/";
    std::vector<fixtures::ArchiveItem> items;
    for (auto& [name, bytes] : skinFiles(car, skin)) items.push_back({prefix + name, std::move(bytes)});
    items.push_back({prefix + "readme.txt", "Silver Arrow, a demo skin for the Glarv GT3.\r\n"});
    fs::create_directories(folder);
    const fs::path archive = folder / (std::string(car.folder) + "-" + skin.folder + ".zip");
    fixtures::writeArchive(archive, fixtures::ArchiveFormat::ZipDeflated, items);
    return archive;
}

}  // namespace demo
