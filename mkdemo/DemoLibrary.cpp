#include "mkdemo/DemoLibrary.h"

#include <algorithm>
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

// What a skin replaces of its car's own files: a full repaint (the car's .ini,
// body, rims, interior and plate), the paint alone, or paint with decals, a
// texture the game doesn't have.
enum class Repaint { Full, PaintOnly, Decals };

struct Skin {
    const char* folder;
    const char* title;
    Livery livery;
    bool preview;
    Repaint repaint;
};

struct Car {
    const char* folder;
    const char* title;
    Shape shape;
    // The game's own textures folder; one car has it capitalised, as games
    // installed under a Windows compatibility layer often do.
    const char* gameTextures;
    // The prefix of the car's own texture names; the generic ones (glass,
    // plate, lights) several cars share.
    const char* prefix;
    const char* interior;
    std::vector<const char*> genericTextures;
    std::vector<Skin> skins;
};

const std::vector<Car>& demoCars() {
    static const std::vector<Car> cars = {
        {"glarv_gt3",
         "Glarv GT3",
         Shape::Gt,
         "textures",
         "gt3",
         "interior",
         {"glass", "plate", "lights"},
         {{"red_works_7", "Red Works", {7, 0xc81e1e, 0xf0f0f0, Stripes::Band}, true, Repaint::Full},
          {"blue_stripe_12", "Blue Stripe", {12, 0x1e4bc8, 0xffd200, Stripes::Hoops}, true, Repaint::PaintOnly},
          {"yellow_hazard_33", "Yellow Hazard", {33, 0xf0c814, 0x141414, Stripes::Diagonal}, true, Repaint::Decals},
          {"black_gold_88", "Black Gold", {88, 0x181818, 0xd4a017, Stripes::TwoTone}, true, Repaint::Full}}},
        {"rally_hatch",
         "Rally Hatch",
         Shape::Hatch,
         "Textures",
         "hatch",
         "interior",
         {"glass", "plate", "lights", "mudflaps"},
         {{"white_rally_3", "White Rally", {3, 0xf4f4f4, 0xd21e1e, Stripes::Diagonal}, true, Repaint::Full},
          {"green_forest_21", "Green Forest", {21, 0x1e7832, 0xf0f0f0, Stripes::Band}, true, Repaint::PaintOnly},
          {"orange_gravel_45", "Orange Gravel", {45, 0xf07814, 0x1e1e64, Stripes::TwoTone}, true, Repaint::Decals}}},
        {"open_wheeler",
         "Open Wheeler",
         Shape::OpenWheeler,
         "textures",
         "ow",
         "cockpit",
         {"glass"},
         {{"silver_blue_5", "Silver Blue", {5, 0xb4b9c3, 0x1e64dc, Stripes::Band}, true, Repaint::Decals},
          {"red_classic_27", "Red Classic", {27, 0xdc1414, 0xf0f0f0, Stripes::Hoops}, true, Repaint::Full}}},
        {"classic_roadster",
         "Classic Roadster",
         Shape::Roadster,
         "textures",
         "roadster",
         "interior",
         {"glass", "plate", "chrome"},
         {{"british_green_9", "British Green", {9, 0x14462d, 0xe6dcb4, Stripes::Hoops}, true, Repaint::Full},
          // The one skin without a preview: clicking it shows no_screen.jpg.
          {"cream_club_14", "Cream Club", {14, 0xebe1c3, 0x8c1e1e, Stripes::Band}, false, Repaint::Decals}}},
    };
    return cars;
}

const Car& carNamed(const std::string& folder) {
    for (const auto& car : demoCars())
        if (folder == car.folder) return car;
    throw std::logic_error("no demo car " + folder);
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

// The car's .ini as the game ships it, and as a skin replaces it.
std::string stockIni(const Car& car) {
    return "[CAR]\r\nNAME=" + std::string(car.title) + "\r\nSKIN=Factory\r\nNUMBER=0\r\n";
}

std::string skinIni(const Car& car, const Skin& skin) {
    return "[CAR]\r\nNAME=" + std::string(car.title) + "\r\nSKIN=" + skin.title +
           "\r\nNUMBER=" + std::to_string(skin.livery.number) + "\r\nDRIVER=Demo Driver\r\nTEAM=Demo Racing\r\n";
}

using Files = std::vector<std::pair<std::string, std::string>>;  // path in the folder, bytes

std::string texturePath(const std::string& name) { return "textures/" + name + ".dds"; }

// The game's own files of `car`, in the factory's greys.
Files stockFiles(const Car& car) {
    const std::string prefix = car.prefix;
    Files files = {{std::string(car.folder) + ".ini", stockIni(car)},
                   {texturePath(prefix + "_body"), ddsTexture(16, 0xd2d2d2, 0x5a5a5a)},
                   {texturePath(prefix + "_rims"), ddsTexture(8, 0x8c8c8c, 0x3c3c3c)},
                   {texturePath(prefix + "_" + car.interior), ddsTexture(8, 0x323232, 0x646464)}};
    std::uint32_t grey = 0x404040;
    for (const char* generic : car.genericTextures) {
        files.emplace_back(texturePath(generic), ddsTexture(8, grey, 0xa0a0a0));
        grey += 0x141414;
    }
    return files;
}

// A texture of a skin in its livery's colours: the car's own names (body,
// rims, …) after the car's prefix, the generic ones as they are.
std::string skinTexture(const std::string& role, const Livery& l) {
    if (role == "body") return ddsTexture(16, l.body, l.stripe);
    if (role == "rims" || role == "decals") return ddsTexture(8, l.stripe, l.body);
    if (role == "plate") return ddsTexture(8, 0xfafafa, l.stripe);
    if (role == "lights") return ddsTexture(8, 0xfff4c8, l.body);
    return ddsTexture(8, 0x1e1e1e, l.body);  // interior, cockpit, glass, mudflaps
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

// A skin's files, as the library and a download hold them.
Files skinFiles(const Car& car, const Skin& skin) {
    const std::string prefix = std::string(car.prefix) + "_";
    Files files;
    if (skin.repaint != Repaint::PaintOnly) files.emplace_back(std::string(car.folder) + ".ini", skinIni(car, skin));
    files.emplace_back(texturePath(prefix + "body"), skinTexture("body", skin.livery));
    if (skin.repaint == Repaint::Full) {
        files.emplace_back(texturePath(prefix + "rims"), skinTexture("rims", skin.livery));
        files.emplace_back(texturePath(prefix + car.interior), skinTexture(car.interior, skin.livery));
        const auto& generic = car.genericTextures;
        if (std::find(generic.begin(), generic.end(), std::string("plate")) != generic.end())
            files.emplace_back(texturePath("plate"), skinTexture("plate", skin.livery));
    }
    if (skin.repaint == Repaint::Decals)
        files.emplace_back(texturePath(prefix + "decals"), skinTexture("decals", skin.livery));
    if (skin.preview) files.emplace_back("screen.jpg", previewJpeg(car.shape, skin.livery));
    return files;
}

void writeFiles(const fs::path& folder, const Files& files) {
    for (const auto& [name, bytes] : files) {
        fs::create_directories((folder / name).parent_path());
        writeFile(folder / name, bytes);
    }
}

// `files` under `folder` in an archive, as items.
void addItems(std::vector<fixtures::ArchiveItem>& items, const std::string& folder, Files files) {
    for (auto& [name, bytes] : files) items.push_back({folder + name, std::move(bytes)});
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
        const fs::path carInGame = game / "Cars" / car.folder;
        fs::create_directories(carInGame / car.gameTextures);
        for (auto [name, bytes] : stockFiles(car)) {
            if (name.rfind("textures/", 0) == 0) name.replace(0, 8, car.gameTextures);
            writeFile(carInGame / name, bytes);
        }
        for (const auto& skin : car.skins) writeFiles(folder / car.folder / skin.folder, skinFiles(car, skin));
    }

    core::GameDirRecord record;
    record.assign(gamePath);
    core::saveSettings(record, (folder / core::kSettingsFile).string());
}

std::vector<fs::path> writeDemoDownloads(const fs::path& folder) {
    fs::create_directories(folder);
    std::vector<fs::path> written;
    const auto zip = [&](const std::string& name, const std::vector<fixtures::ArchiveItem>& items) {
        written.push_back(folder / name);
        fixtures::writeArchive(written.back(), fixtures::ArchiveFormat::ZipDeflated, items);
    };
    const auto readme = [](const std::string& text) { return text + "\r\nUnpack into your game's Cars folder.\r\n"; };

    // One skin at the archive's root whose names are the hatch's own.
    {
        const Car& hatch = carNamed("rally_hatch");
        const Livery l{17, 0x141e46, 0x46c8f0, Stripes::Diagonal};
        std::vector<fixtures::ArchiveItem> items;
        addItems(items, "",
                 {{"rally_hatch.ini", skinIni(hatch, {"midnight_17", "Midnight", l, true, Repaint::Full})},
                  {texturePath("hatch_body"), skinTexture("body", l)},
                  {texturePath("mudflaps"), skinTexture("mudflaps", l)},
                  {texturePath("plate"), skinTexture("plate", l)},
                  {"screen.jpg", previewJpeg(hatch.shape, l)},
                  {"readme.txt", readme("Midnight, a skin for the Rally Hatch.")}});
        zip("Midnight Hatch.zip", items);
    }
    // A pack of two skins in a folder named after their car folder.
    {
        const Car& gt3 = carNamed("glarv_gt3");
        std::vector<fixtures::ArchiveItem> items;
        for (const Skin& skin :
             {Skin{"silver_arrow_1", "Silver Arrow", {1, 0xc0c4cc, 0x1e1e1e, Stripes::Diagonal}, true, Repaint::Full},
              Skin{
                  "purple_haze_17", "Purple Haze", {17, 0x6e1e8c, 0xf0a0dc, Stripes::Hoops}, true, Repaint::PaintOnly}})
            addItems(items, std::string(gt3.folder) + "/" + skin.folder + "/", skinFiles(gt3, skin));
        items.push_back({"readme.txt", readme("Two skins for the Glarv GT3.")});
        zip("GT3 Season Pack.zip", items);
    }
    // One skin inside a wrapper folder, as many downloads are packed.
    {
        const Car& wheeler = carNamed("open_wheeler");
        const Livery l{4, 0xff8200, 0x1e3cb4, Stripes::TwoTone};
        std::vector<fixtures::ArchiveItem> items;
        addItems(items, "Papaya Open Wheeler v2/",
                 {{"open_wheeler.ini", skinIni(wheeler, {"papaya_4", "Papaya", l, true, Repaint::Full})},
                  {texturePath("ow_body"), skinTexture("body", l)},
                  {texturePath("ow_rims"), skinTexture("rims", l)},
                  {texturePath("glass"), skinTexture("glass", l)},
                  {"screen.jpg", previewJpeg(wheeler.shape, l)},
                  {"install.txt", readme("Papaya, a skin for the Open Wheeler.")}});
        zip("Papaya Open Wheeler.zip", items);
    }
    // Lights and a plate alone: names the GT3 and the hatch both have.
    {
        const Livery l{0, 0x0a0a14, 0xffe650, Stripes::Band};
        std::vector<fixtures::ArchiveItem> items;
        addItems(items, "",
                 {{texturePath("lights"), skinTexture("lights", l)},
                  {texturePath("plate"), skinTexture("plate", l)},
                  {"screen.jpg", previewJpeg(Shape::Gt, l)}});
        zip("Night Lights.zip", items);
    }
    // Not an archive at all.
    written.push_back(folder / "notes.txt");
    writeFile(written.back(), "Skins to try: the GT3 pack, Midnight, Papaya, Night Lights.\r\n");
    return written;
}

}  // namespace demo
