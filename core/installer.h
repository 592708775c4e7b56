// Installing a skin: its .ini files into the game's car folder, then its .dds
// textures into that folder's textures folder.
#pragma once

#include <functional>
#include <string>

namespace core {

// Receives "Copied <name>" or "Error <name>" right after each file's copy. A
// failure it throws ends the install there.
using StatusLineSink = std::function<void(const std::string& line)>;

// Copies every file of the skin, replacing files of the same name; creates no
// folder. Each file replaces the old one only once it is complete.
void installSkin(const std::string& gameDir, const std::string& car, const std::string& skin,
                 const StatusLineSink& addLine);

}  // namespace core
