// POSIX folder listing for the picker's tree. A name beginning with "." is hidden.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/folders.h"
#include "platform/internal.h"
#include "platform/posix/entries.h"
#include "platform/posix/errors.h"
#include "platform/posix/unique.h"

namespace platform {

using posix::isFolderEntry;
using posix::UniqueDir;
using posix::UniqueFd;

namespace {

// Lists the folders inside a folder, and tells whether a folder has any folders of its own. Both
// listing calls run through one loop, which can also open each folder found and search it until
// the first match. The same name filter serves both levels, so a folder holding only hidden
// folders counts as having none unless hidden ones are asked for.
bool passes(const char* name, bool includeHidden) {
    return !internal::isDotOrDotDot(name) && (includeHidden || name[0] != '.');
}

bool anySubFolder(UniqueFd folder, bool includeHidden) {
    // A folder that couldn't be opened ends here and counts as having no subfolders.
    if (!folder.valid()) return false;
    const UniqueDir dir(::fdopendir(folder.get()));
    if (!dir) return false;
    // Released only after fdopendir succeeds; until then the descriptor is still this function's
    // own.
    folder.release();  // the DIR owns it now
    while (const dirent* entry = ::readdir(dir.get())) {
        if (passes(entry->d_name, includeHidden) && isFolderEntry(::dirfd(dir.get()), entry)) return true;
    }
    return false;
}

}  // namespace

namespace {

// Clears the result first, so a failed open leaves it empty. Entries keep readdir's order, which
// is unsorted.
std::error_code list(const std::string& path, bool includeHidden, bool lookInside, std::vector<FolderInfo>& folders) {
    folders.clear();
    const UniqueDir dir(::opendir(path.c_str()));
    if (!dir) return {posix::windowsCode(errno), ioCategory()};
    const int dirFd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!passes(entry->d_name, includeHidden) || !isFolderEntry(dirFd, entry)) continue;
        FolderInfo folder{entry->d_name, internal::childPath(path, entry->d_name), true, false};
        if (lookInside) {
            // Opened relative to the folder being read, so the path isn't resolved again for each
            // entry. O_DIRECTORY makes the open fail if the entry has stopped being a folder
            // since.
            UniqueFd child(::openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            folder.hasSubFolders = anySubFolder(std::move(child), includeHidden);
            // Set even when the child couldn't be opened.
            folder.subFoldersKnown = true;
        }
        folders.push_back(std::move(folder));
    }
    return {};
}

}  // namespace

std::error_code listFolders(const std::string& path, bool includeHidden, std::vector<FolderInfo>& folders) {
    return list(path, includeHidden, true, folders);
}

std::error_code listFoldersUnopened(const std::string& path, bool includeHidden, std::vector<FolderInfo>& folders) {
    return list(path, includeHidden, false, folders);
}

bool hasSubFolders(const std::string& path, bool includeHidden) {
    return anySubFolder(UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), includeHidden);
}

Computer computer() { return Computer{"Computer", "/"}; }

std::error_code listComputer(bool includeHidden, std::vector<FolderInfo>& held) {
    // Opens "/" alone, none of the folders in it.
    return listFoldersUnopened("/", includeHidden, held);
}

}  // namespace platform
