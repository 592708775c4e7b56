// The demo skin library: a few cars with skins, previews and textures, a
// game folder whose cars hold their own files for the skins to replace, and
// downloads to import, so that a newcomer sees the tool at work.
#pragma once

#include <filesystem>
#include <vector>

namespace demo {

// Writes the library into `folder` and the demo game into `gameFolder` (both
// made when missing, existing files replaced), and a settings.dat in `folder`
// that holds the game folder's absolute path. Throws std::runtime_error when
// that path doesn't fit the settings record, before anything is written.
void writeDemoLibrary(const std::filesystem::path& folder, const std::filesystem::path& gameFolder);

// Writes into `folder` (made when missing) the downloads to try the import
// with, as players meet them: a skin whose file names are one car's, a pack
// in a folder named after its car folder, a skin inside a wrapper folder, a
// skin whose names two cars share, and a text file. Answers their paths.
std::vector<std::filesystem::path> writeDemoDownloads(const std::filesystem::path& folder);

}  // namespace demo
