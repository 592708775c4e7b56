// The demo skin library: a few cars with skins, previews and textures, and a
// game folder to install them into, so that a newcomer sees the tool at work.
#pragma once

#include <filesystem>

namespace demo {

// Writes the library into `folder` and the demo game into `gameFolder` (both
// made when missing, existing files replaced), and a settings.dat in `folder`
// that holds the game folder's absolute path. Throws std::runtime_error when
// that path doesn't fit the settings record, before anything is written.
void writeDemoLibrary(const std::filesystem::path& folder, const std::filesystem::path& gameFolder);

// Writes into `folder` (made when missing) one skin archive to try the import
// with, as a player downloads it: a zip that holds a car folder of the demo
// library with one new skin in it (and a read-me the import leaves out).
// Answers the archive's path.
std::filesystem::path writeDemoDownloads(const std::filesystem::path& folder);

}  // namespace demo
