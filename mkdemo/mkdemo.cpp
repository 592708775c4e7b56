// mkdemo <library folder> [<game folder> [<downloads folder>]]: writes the demo
// skin library, the demo game folder and a downloads folder with archives to
// import (beside the library, named "game" and "downloads", unless given).
#include <cstdio>
#include <exception>
#include <filesystem>

#include "mkdemo/DemoLibrary.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: mkdemo <library folder> [<game folder> [<downloads folder>]]\n");
        return 2;
    }
    const std::filesystem::path library = argv[1];
    const std::filesystem::path beside = std::filesystem::absolute(library).lexically_normal() / "..";
    const std::filesystem::path game = argc >= 3 ? std::filesystem::path(argv[2]) : beside / "game";
    const std::filesystem::path downloads = argc == 4 ? std::filesystem::path(argv[3]) : beside / "downloads";
    try {
        demo::writeDemoLibrary(library, game);
        demo::writeDemoDownloads(downloads);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkdemo: %s\n", e.what());
        return 1;
    }
    return 0;
}
