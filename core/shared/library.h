// The skin library in the working directory: car folders, and skin folders
// inside each car folder.
#pragma once

#include <string>
#include <vector>

namespace core {

// Folders of the working directory that are neither hidden nor system, in the
// file system's order.
std::vector<std::string> carFolders();

// Every folder directly in `car`, hidden and system ones included, in the file
// system's order; nothing when the folder is missing or unreadable. A
// temporary folder of an import (platform::isTemporaryFolderName) is no skin.
std::vector<std::string> skinFolders(const std::string& car);

// Removes the temporary folders in the car folder `car` that an import left
// (killed, crashed) and that can't still be filling anywhere: no process of
// their id runs here, no one holds their lock file's lock, and nothing in
// them changed for an hour. Only those holding nothing but what an import or
// a keeping of originals puts there: files, and a "textures" folder of files.
// Links are never followed; a folder of any other content is left alone, as
// is everything that fails to go.
void removeLeftoverTemporaryFolders(const std::string& car);

// <car>/<skin>/screen.jpg, and the fallback picture in the working directory;
// on a case-sensitive file system a differently cased name is found too.
std::string skinPicturePath(const std::string& car, const std::string& skin);
std::string fallbackPicturePath();

}  // namespace core
