// mkdemo <library folder> [<game folder>]: writes the demo skin library, and
// the demo game folder (beside the library, named "game", unless given).
#include <cstdio>
#include <exception>
#include <filesystem>

#include "tools/DemoLibrary.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: mkdemo <library folder> [<game folder>]\n");
        return 2;
    }
    const std::filesystem::path library = argv[1];
    const std::filesystem::path game =
        argc == 3 ? std::filesystem::path(argv[2]) : std::filesystem::absolute(library).lexically_normal() / ".." / "game";
    try {
        fixtures::writeDemoLibrary(library, game);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkdemo: %s\n", e.what());
        return 1;
    }
    return 0;
}
