// Win32 folder listing for the picker's tree: the hidden attribute leaves a
// folder out (the system attribute alone doesn't, as in the shell's own
// folder tree), and the computer holds the drives.
#include <windows.h>

#include "platform/folders.h"
#include "platform/internal.h"
#include "platform/win32/unique.h"

namespace platform {

using win32::ownFind;
using win32::UniqueFind;

namespace {

bool passes(const WIN32_FIND_DATAA& data, bool includeHidden) {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    if (internal::isDotOrDotDot(data.cFileName)) return false;
    return includeHidden || !(data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
}

// Opens a search for every entry of `path`; empty when it can't be read.
UniqueFind findFirst(const std::string& path, WIN32_FIND_DATAA& data) {
    // An empty path would become "\\*", the current drive's root.
    if (path.empty()) return nullptr;
    const std::string pattern = internal::childPath(path, "*");
    // Short names aren't needed; the directories hint only narrows what the
    // file system may return, so every entry is still checked.
    return ownFind(
        ::FindFirstFileExA(pattern.c_str(), FindExInfoBasic, &data, FindExSearchLimitToDirectories, nullptr, 0));
}

}  // namespace

bool hasSubFolders(const std::string& path, bool includeHidden) {
    WIN32_FIND_DATAA data;
    const UniqueFind find = findFirst(path, data);
    if (!find) return false;
    do {
        if (passes(data, includeHidden)) return true;
    } while (::FindNextFileA(find.get(), &data));
    return false;
}

std::vector<FolderInfo> listFoldersUnopened(const std::string& path, bool includeHidden) {
    std::vector<FolderInfo> folders;
    WIN32_FIND_DATAA data;
    const UniqueFind find = findFirst(path, data);
    if (!find) return folders;
    do {
        if (!passes(data, includeHidden)) continue;
        FolderInfo folder;
        folder.name = data.cFileName;
        folder.path = internal::childPath(path, data.cFileName);
        folder.hasSubFolders = true;
        folder.subFoldersKnown = false;
        folders.push_back(std::move(folder));
    } while (::FindNextFileA(find.get(), &data));
    return folders;
}

std::vector<FolderInfo> listFolders(const std::string& path, bool includeHidden) {
    // After the listing's search is closed, so that only one search handle is open at a time.
    std::vector<FolderInfo> folders = listFoldersUnopened(path, includeHidden);
    for (auto& folder : folders) {
        folder.hasSubFolders = hasSubFolders(folder.path, includeHidden);
        folder.subFoldersKnown = true;
    }
    return folders;
}

Computer computer() { return Computer{"This PC", std::string()}; }

std::vector<FolderInfo> listComputer(bool) {
    std::vector<FolderInfo> drives;
    char buffer[512];
    const DWORD size = ::GetLogicalDriveStringsA(sizeof buffer, buffer);
    if (size == 0 || size > sizeof buffer) return drives;
    const win32::ScopedErrorMode noDiskPrompts(SEM_FAILCRITICALERRORS);
    for (const char* root = buffer; *root; root += std::string(root).size() + 1) {
        FolderInfo drive;
        drive.path = root;                  // "C:\"
        const std::string letter(root, 2);  // "C:"
        drive.name = letter;
        // Only fixed drives are asked for their label: removable and network
        // drives can keep the caller waiting.
        char label[MAX_PATH + 1] = "";
        if (::GetDriveTypeA(root) == DRIVE_FIXED &&
            ::GetVolumeInformationA(root, label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0) && label[0]) {
            drive.name = std::string(label) + " (" + letter + ")";
        }
        // Asking a drive for its folders is left to its first expansion.
        drive.hasSubFolders = true;
        drives.push_back(std::move(drive));
    }
    return drives;
}

}  // namespace platform
