// Installing a skin: its .ini files into the game's car folder, then its .dds
// textures into that folder's textures folder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/shared/lines.h"
#include "core/install/originals.h"

namespace core {

// Copies every file of the skin, replacing files of the same name; creates no
// folder. Each file replaces the old one only once it is complete. A game file
// the tool didn't write is first kept in the car's Original skin folder
// (core/install/originals.h); one that can't be kept isn't replaced ("Error <name>"),
// and the answer names it, with why.
// `addLine` gets "Copied <name>" or "Error <name>" right after each file.
UnkeptFiles installSkin(const std::string& gameDir, const std::string& car, const std::string& skin,
                        const LineSink& addLine);

// Gets each line as above and, beside an "Error <name>" line, why, in a
// player's words (core/shared/error_cause.h); empty beside a "Copied" line.
using ExplainedLineSink = std::function<void(const std::string& line, const std::string& cause)>;
UnkeptFiles installSkin(const std::string& gameDir, const std::string& car, const std::string& skin,
                        const ExplainedLineSink& addLine);

// The game's folder of `car`: <gameDir>/Cars/<car>, as the game folder spells its names.
std::string gameCarFolder(const std::string& gameDir, const std::string& car);

// The skin last installed over `car`, and when, while the game's files are
// still as that install left them.
std::optional<LastInstall> lastInstallOver(const std::string& gameDir, const std::string& car);

}  // namespace core
