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

std::error_code errorCode(DWORD err) { return {static_cast<int>(err), ioCategory()}; }

// Opens a search for every entry of `path`. `find` stays empty when there is
// nothing to search: a folder without entries (a drive's empty root) is no
// error, one that can't be read is.
std::error_code findFirst(const std::string& path, WIN32_FIND_DATAA& data, UniqueFind& find) {
    // An empty path would become "\\*", the current drive's root.
    if (path.empty()) return error::kPathNotFound;
    const std::string pattern = internal::childPath(path, "*");
    // Short names aren't needed; the directories hint only narrows what the
    // file system may return, so every entry is still checked.
    find = ownFind(
        ::FindFirstFileExA(pattern.c_str(), FindExInfoBasic, &data, FindExSearchLimitToDirectories, nullptr, 0));
    if (find) return {};
    const DWORD err = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    const bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    return err == ERROR_FILE_NOT_FOUND && isFolder ? std::error_code() : errorCode(err);
}

}  // namespace

bool hasSubFolders(const std::string& path, bool includeHidden) {
    WIN32_FIND_DATAA data;
    UniqueFind find;
    // A folder that can't be read shows no folders.
    (void)findFirst(path, data, find);
    if (!find) return false;
    do {
        if (passes(data, includeHidden)) return true;
    } while (::FindNextFileA(find.get(), &data));
    return false;
}

std::error_code listFoldersUnopened(const std::string& path, bool includeHidden, std::vector<FolderInfo>& folders) {
    folders.clear();
    WIN32_FIND_DATAA data;
    UniqueFind find;
    if (const auto err = findFirst(path, data, find)) return err;
    if (!find) return {};
    do {
        if (!passes(data, includeHidden)) continue;
        FolderInfo folder;
        folder.name = data.cFileName;
        folder.path = internal::childPath(path, data.cFileName);
        folder.hasSubFolders = true;
        folder.subFoldersKnown = false;
        folders.push_back(std::move(folder));
    } while (::FindNextFileA(find.get(), &data));
    return {};
}

std::error_code listFolders(const std::string& path, bool includeHidden, std::vector<FolderInfo>& folders) {
    // After the listing's search is closed, so that only one search handle is open at a time.
    if (const auto err = listFoldersUnopened(path, includeHidden, folders)) return err;
    for (auto& folder : folders) {
        folder.hasSubFolders = hasSubFolders(folder.path, includeHidden);
        folder.subFoldersKnown = true;
    }
    return {};
}

Computer computer() { return Computer{"This PC", std::string()}; }

std::error_code listComputer(bool, std::vector<FolderInfo>& drives) {
    drives.clear();
    char buffer[512];
    const DWORD size = ::GetLogicalDriveStringsA(sizeof buffer, buffer);
    if (size == 0) return errorCode(::GetLastError());
    if (size > sizeof buffer) return errorCode(ERROR_INSUFFICIENT_BUFFER);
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
    return {};
}

}  // namespace platform
