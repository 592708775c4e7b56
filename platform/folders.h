// Folders as the directory picker's tree shows them: sub-folders only, hidden
// ones left out unless asked for, and whether each has sub-folders of its own,
// so that the tree can offer an expand button without listing it.
#pragma once

#include <string>
#include <system_error>
#include <vector>

#include "platform/error.h"

namespace platform {

// Linux file choosers show hidden folders on Ctrl+H, and games there often sit
// below hidden folders; Windows' shell folder tree never shows them.
#ifdef _WIN32
inline constexpr bool kHiddenFoldersOnRequest = false;
#else
inline constexpr bool kHiddenFoldersOnRequest = true;
#endif

struct FolderInfo {
    std::string name;  // shown in the tree
    std::string path;  // full path
    bool hasSubFolders = false;
    // False when nothing was read inside the folder: hasSubFolders is then
    // true until hasSubFolders(path) says otherwise.
    bool subFoldersKnown = true;
};

// The folders in `path`, in the file system's order, never "." or "..".
// Hidden folders only with `includeHidden`; on Windows a folder with the
// system attribute alone is not hidden.
// Symbolic links to folders count as folders. A folder that is missing or
// can't be read has none, and the error of opening it; the tree ignores that
// error and shows such a folder empty. Each folder costs one more directory
// read for `hasSubFolders`, which stops at its first sub-folder.
[[nodiscard]] std::error_code listFolders(const std::string& path, bool includeHidden,
                                          std::vector<FolderInfo>& folders);

// The same folders from one read of `path` alone: none of them is opened,
// and each has subFoldersKnown false. A tree asks hasSubFolders only for the
// folders it shows, so that a large folder costs one read, not one per child.
[[nodiscard]] std::error_code listFoldersUnopened(const std::string& path, bool includeHidden,
                                                  std::vector<FolderInfo>& folders);

// Whether `path` holds a folder that listFolders would list: false also when
// it can't be read, as it then shows none.
bool hasSubFolders(const std::string& path, bool includeHidden);

// The computer at the top of the file systems: the root "/" elsewhere; on
// Windows a virtual folder (empty path) that holds the drives.
struct Computer {
    std::string displayName;
    std::string path;
};
Computer computer();

// What the computer holds: the root's folders as listFoldersUnopened gives
// them, or the drives in letter order (each taken to hold folders).
[[nodiscard]] std::error_code listComputer(bool includeHidden, std::vector<FolderInfo>& held);

}  // namespace platform
