// GlarvSkinImport [--car NAME] [--library DIR] ARCHIVE...: imports skin
// archives into the skin library from a terminal, or from archives dropped
// onto the program in Explorer.
#include <cstdio>
#include <string>
#include <vector>

#include "core/import.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace {

constexpr const char* kUsage =
    "Usage: GlarvSkinImport [--car NAME] [--library DIR] ARCHIVE...\n"
    "Imports skin archives (.zip, .7z, .rar) into the skin library: each skin in\n"
    "an archive becomes a skin folder in a car folder of the library.\n"
    "\n"
    "  --car NAME     the car folder that takes the skins, when an archive doesn't\n"
    "                 hold a folder named after a car folder of the library\n"
    "  --library DIR  the folder that holds the car folders (default: the working\n"
    "                 directory; on Windows the program's own folder)\n"
    "  --help         shows this text\n"
    "\n"
    "Exit status: 0 when every archive was imported whole, 1 otherwise, 2 for a\n"
    "wrong command line.\n";

void printLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

struct Options {
    std::string car;
    std::string library;
    std::vector<platform::CommandLineArgument> archives;
    bool help = false;
    std::string error;  // a wrong command line
};

Options parse(const std::vector<platform::CommandLineArgument>& arguments) {
    Options options;
    options.library = platform::defaultCommandLineLibrary();
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        const std::string& text = argument.text;
        if (optionsEnded || text.empty() || text[0] != '-' || text == "-") {
            options.archives.push_back(argument);
            continue;
        }
        if (text == "--") {
            optionsEnded = true;
        } else if (text == "--help" || text == "-h") {
            options.help = true;
        } else if (text == "--car" || text == "--library") {
            if (i + 1 == arguments.size()) {
                options.error = text + " needs a value";
                return options;
            }
            const auto& value = arguments[++i];
            if (!value.representable) {
                options.error = "Error " + core::shownName(value.text) + " (name not representable)";
                return options;
            }
            (text == "--car" ? options.car : options.library) = value.text;
        } else if (text.rfind("--car=", 0) == 0) {
            options.car = text.substr(6);
        } else if (text.rfind("--library=", 0) == 0) {
            options.library = text.substr(10);
        } else {
            options.error = "unknown option " + core::shownName(text);
            return options;
        }
    }
    if (options.archives.empty() && !options.help) options.error = "no archive given";
    return options;
}

int run(const std::vector<platform::CommandLineArgument>& arguments) {
    const Options options = parse(arguments);
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "GlarvSkinImport: %s\n\n%s", options.error.c_str(), kUsage);
        return 2;
    }
    bool allWhole = true;
    const std::size_t count = options.archives.size();
    for (std::size_t i = 0; i < count; ++i) {
        const auto& archive = options.archives[i];
        printLine("Importing " + core::shownName(archive.text) + " (" + std::to_string(i + 1) + "/" + std::to_string(count) + ")");
        if (!archive.representable) {
            printLine("Error " + core::shownName(archive.text) + " (name not representable)");
            allWhole = false;
            continue;
        }
        const auto result = core::importArchive(archive.text, options.library, options.car, printLine);
        if (result.status == core::ImportResult::Status::NeedsCar) {
            printLine("Error " + core::shownName(archive.text) + " (which car? Pass --car NAME, the name of its car folder)");
        }
        allWhole = allWhole && result.whole;
    }
    return allWhole ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    platform::showNarrowTextOnConsole();
    const int status = run(platform::commandLineArguments(argc, argv));
    // Started by a drop or a double click, the console window closes with
    // the program: keep it until the user has read the lines.
    if (platform::ownsConsoleAlone()) {
        std::fputs("Press Enter to close this window.", stdout);
        std::fflush(stdout);
        std::getchar();
    }
    return status;
}
